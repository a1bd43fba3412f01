// The editor's start-up as app/main.cpp does it, ending once the main window is first painted.
//
//   window_nimo [--document]
//
// With --document the text area holds the benchmark document (10 MB, 200,000 lines) before the
// window shows, as after opening a large file; for its peak memory.
#include "bench_text.h"
#include "first_paint.h"
#include "form.h"
#include "main_form.h"

#include <QApplication>
#include <QPointer>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NiMo"));
    QApplication::setDesktopFileName(QStringLiteral("nimo"));

    MainForm& form = forms::instance<MainForm>();
    if (QApplication::arguments().contains(QStringLiteral("--document")))
        form.Text1->setText(bench::document());
    new bench::QuitAfterFirstPaint(&form);
    forms::show<MainForm>();
    const int status = QApplication::exec();
    QList<QPointer<QWidget>> windows; // as app/main.cpp: the forms, not their menus
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->parentWidget())
            windows.append(window);
    }
    for (const QPointer<QWidget>& window : windows)
        delete window.data();
    return status;
}
