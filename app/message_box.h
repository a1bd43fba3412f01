#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace forms {

// Tells the user something that went wrong and waits until it is acknowledged: a modal message
// over `owner`, titled with the program's name.
void MsgBox(QWidget* owner, const QString& prompt);

// While set, messages go to `sink` instead of the screen, so that tests need no one to press OK.
// Returns the sink it replaces; an empty one restores the screen.
using MessageSink = std::function<void(const QString& prompt)>;
MessageSink setMessageSink(MessageSink sink);

// Asks the user a question with Yes and No for answers and waits for one: true for Yes. No is
// the answer that Return and Escape give, as the question guards against losing something.
bool AskYesNo(QWidget* owner, const QString& question);

// While set, questions go to `sink`, which answers them, instead of the screen.
using QuestionSink = std::function<bool(const QString& question)>;
QuestionSink setQuestionSink(QuestionSink sink);

} // namespace forms
