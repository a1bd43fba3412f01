// The yardstick for window_nimo: a bare QPlainTextEdit window shaped like the main window's text
// area (its size, no frame, the same scroll bars), doing no more than any Qt program must to show
// it. It ends once it is first painted; with --open FILE it then
// shows FILE's text (UTF-8) with setPlainText() (see first_paint.h for the options).
#include "first_paint.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bare"));

    auto* edit = new QPlainTextEdit;
    edit->setWindowTitle(QStringLiteral("bare"));
    edit->setFixedSize(385, 208); // the main window's text area
    edit->setFrameShape(QFrame::NoFrame);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    new bench::WindowScript([edit] { return edit; },
                            [edit](const QString& file) {
                                QFile in(file);
                                if (in.open(QIODevice::ReadOnly))
                                    edit->setPlainText(QString::fromUtf8(in.readAll()));
                                return edit;
                            });
    edit->show();
    const int status = QApplication::exec();
    delete edit;
    return status;
}
