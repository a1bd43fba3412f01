/*
 * Turns an exception that escapes event delivery into a message shown later from the event loop,
 * with one flag limiting how many are pending.
 */
#include "application.h"

#include "message_box.h"

#include <QTimer>
#include <exception>
#include <new>
#include <utility>

namespace forms {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    QString what;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to come first.
        what = QStringLiteral("There was not enough memory to finish what was asked.");
    } catch (const std::exception& e) {
        what = QStringLiteral("Something went wrong: ") + QString::fromLocal8Bit(e.what()) + u'.';
    }
    // exchange() yields the old flag while setting it, so a further exception before the message
    // closes is dropped.
    if (!std::exchange(m_telling, true)) {
        // Told once the event has unwound; the message box needs events of its own.
        QTimer::singleShot(0, this, [this, what] {
            MsgBox(activeWindow(),
                   what + QStringLiteral(" The text shown is kept; save it if you can."));
            m_telling = false;
        });
    }
    return false;
}

} // namespace forms
