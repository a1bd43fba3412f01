// The text area and its copy in the document buffer.
#include "main_form.h"
#include "message_box.h"

#include <QTimer>
#include <new>
#include <string_view>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

std::u16string_view utf16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

} // namespace

// Brings the buffer level with the text area. Only the edits since the last Change are copied:
// a whole copy of a large document on every keystroke would make typing lag.
void MainForm::Text1_Change() {
    try {
        const std::optional<forms::TextChange> change = Text1->takeChange();
        if (m_mirrorBehind)
            bringMirrorLevel();
        else if (change)
            RichTextBox1.replace(change->position, change->removed, utf16(change->inserted));
    } catch (const std::bad_alloc&) {
        // The buffer is left as it was before the change (or empty, when being brought level).
        mirrorFailed();
    }
}

void MainForm::bringMirrorLevel() {
    if (!m_mirrorBehind)
        return;
    // The old copy goes first, so that the two are never held at once.
    RichTextBox1.setText(richtext::DocumentText());
    const QString text = Text1->text();
    RichTextBox1.setText(utf16(text));
    m_mirrorBehind = false;
}

void MainForm::mirrorFailed() {
    if (std::exchange(m_mirrorBehind, true))
        return;
    // Told once the edit that failed has unwound, not from inside the text area's signal.
    QTimer::singleShot(0, this, [this] {
        forms::MsgBox(this, u"There was not enough memory to keep a copy of the last change for "
                            u"saving. The text shown is kept as it is; it is copied again at the "
                            u"next change and before a Save."_s);
    });
}

void MainForm::commandFailed(const QString& what) {
    m_mirrorBehind = true;
    forms::MsgBox(this,
                  what + u"\nThere was not enough memory. The text shown is kept as it is."_s);
}
