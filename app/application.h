// The application object, with one last stop for an exception that an event handler let out.
#pragma once

#include <QApplication>

namespace forms {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    // Delivers the event as QApplication does. An exception that the handler let out (memory
    // that ran out while painting, say) would end the program with the user's unsaved text: it
    // stops here instead, the event counts as not handled, and the user is told, once until the
    // message has been read.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    bool m_telling = false;
};

} // namespace forms
