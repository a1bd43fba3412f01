// The text area and its copy in the document buffer.
#include "main_form.h"

#include <string_view>

namespace {

std::u16string_view utf16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

} // namespace

// Brings the buffer level with the text area. Only the edits since the last Change are copied:
// a whole copy of a large document on every keystroke would make typing lag.
void MainForm::Text1_Change() {
    if (const std::optional<forms::TextChange> change = Text1->takeChange())
        RichTextBox1.replace(change->position, change->removed, utf16(change->inserted));
}
