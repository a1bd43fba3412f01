#include "form.h"
#include "main_form.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NiMo"));
    QApplication::setDesktopFileName(QStringLiteral("org.example.nimo"));

    forms::show<MainForm>();
    const int status = QApplication::exec();
    // Windows close with the program, whichever form was still open.
    // Only the forms themselves: their pop-up menus are windows too, and go with their form.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->parentWidget())
            delete window;
    }
    return status;
}
