// The Edit menu: the text area's selection and the desktop's clipboard. Each command changes the
// text only through the selection, so the document buffer follows through Text1_Change.
#include "clipboard.h"
#include "main_form.h"
#include "message_box.h"

#include <new>

using namespace Qt::Literals::StringLiterals;

void MainForm::mnuEditCut_Click() {
    try {
        forms::Clipboard::SetText(Text1->selText());
        Text1->setSelText(QString());
    } catch (const std::bad_alloc&) {
        commandFailed(u"The selection could not be cut."_s);
    }
}

void MainForm::mnuEditCopy_Click() {
    try {
        forms::Clipboard::SetText(Text1->selText());
    } catch (const std::bad_alloc&) {
        forms::MsgBox(this, u"The selection could not be copied: there was not enough memory."_s);
    }
}

// An empty clipboard, or one holding only an image, still replaces the selection: with nothing.
// A text that would not fit into memory is refused before the text area tries to take it in.
void MainForm::mnuEditPaste_Click() {
    try {
        const QString text = forms::Clipboard::GetText();
        if (const QString refusal = Text1->tooLargeToInsert(text); !refusal.isEmpty()) {
            forms::MsgBox(this, refusal);
            return;
        }
        Text1->setSelText(text);
    } catch (const std::bad_alloc&) {
        commandFailed(u"The text could not be pasted."_s);
    }
}

void MainForm::mnuEditDelete_Click() {
    try {
        Text1->setSelText(QString());
    } catch (const std::bad_alloc&) {
        commandFailed(u"The selection could not be deleted."_s);
    }
}
