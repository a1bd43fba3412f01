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

} // namespace forms
