// The yardstick for window_nimo: a bare QPlainTextEdit window of the same size, doing no more
// than any Qt program must to show it, ending once it is first painted.
//
//   window_bare [--document]
//
// With --document it holds the same benchmark document as window_nimo's.
#include "bench_text.h"
#include "first_paint.h"

#include <QApplication>
#include <QPlainTextEdit>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bare"));

    auto* edit = new QPlainTextEdit;
    edit->setWindowTitle(QStringLiteral("bare"));
    edit->setFixedSize(385, 225); // the main window's client area
    if (QApplication::arguments().contains(QStringLiteral("--document")))
        edit->setPlainText(bench::document());
    new bench::QuitAfterFirstPaint(edit);
    edit->show();
    const int status = QApplication::exec();
    delete edit;
    return status;
}
