#include "message_box.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace forms {

namespace {

MessageSink& sink() {
    static MessageSink current;
    return current;
}

} // namespace

void MsgBox(QWidget* owner, const QString& prompt) {
    if (sink()) {
        sink()(prompt);
        return;
    }
    QMessageBox::warning(owner, QCoreApplication::applicationName(), prompt);
}

MessageSink setMessageSink(MessageSink replacement) {
    return std::exchange(sink(), std::move(replacement));
}

} // namespace forms
