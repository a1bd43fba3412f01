#include "application.h"
#include "form.h"
#include "heap.h"
#include "main_form.h"

#include <QApplication>
#include <QPointer>

int main(int argc, char* argv[]) {
    forms::setUpHeap();
    forms::Application application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NiMo"));
    QApplication::setDesktopFileName(QStringLiteral("org.example.nimo"));

    forms::show<MainForm>();
    const int status = QApplication::exec();
    // Every form still loaded goes with the program, before the application object it needs.
    // The forms are the windows without a parent; their pop-up menus are windows too, and go
    // with their form.
    QList<QPointer<QWidget>> forms;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->parentWidget())
            forms.append(window);
    }
    for (const QPointer<QWidget>& form : forms)
        delete form.data();
    return status;
}
