/*
 * Sends warnings and yes/no questions to a replaceable callback when one is set, and otherwise to
 * a modal dialog.
 */
#include "message_box.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace forms {

namespace {

// Built on first call, so it is ready even during static initialisation; the reference lets the
// setter swap it in place.
MessageSink& sink() {
    static MessageSink current;
    return current;
}

QuestionSink& questionSink() {
    static QuestionSink current;
    return current;
}

} // namespace

void MsgBox(QWidget* owner, const QString& prompt) {
    if (sink()) {
        sink()(prompt);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), prompt,
                    QMessageBox::Ok, owner);
    // Prompts name files, and a name such as "<b>.txt" is no markup.
    box.setTextFormat(Qt::PlainText);
    // Runs a nested event loop: timers and other events are still handled before this returns.
    box.exec();
}

MessageSink setMessageSink(MessageSink replacement) {
    return std::exchange(sink(), std::move(replacement));
}

bool AskYesNo(QWidget* owner, const QString& question) {
    if (questionSink())
        return questionSink()(question);
    QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(), question,
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    // Closing the window counts as the escape button, so it gives No, hence false.
    return box.exec() == QMessageBox::Yes;
}

QuestionSink setQuestionSink(QuestionSink replacement) {
    return std::exchange(questionSink(), std::move(replacement));
}

} // namespace forms
