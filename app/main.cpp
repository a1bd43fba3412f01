#include "form.h"
#include "main_form.h"

#include <QApplication>
#include <QPointer>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NiMo"));
    QApplication::setDesktopFileName(QStringLiteral("org.example.nimo"));

    forms::show<MainForm>();
    const int status = QApplication::exec();
    // Windows close with the program, whichever form was still open.
    // Only the forms themselves: their pop-up menus are windows too, and go with their form. So
    // pick the forms out before deleting any: a menu in the list may already be gone with its form.
    QList<QPointer<QWidget>> forms;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->parentWidget())
            forms.append(window);
    }
    for (const QPointer<QWidget>& form : forms)
        delete form.data();
    return status;
}
