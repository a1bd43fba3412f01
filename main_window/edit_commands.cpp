// The Edit menu: the text area's selection and the desktop's clipboard. Each command changes the
// text only through the selection, so the document buffer follows through Text1_Change.
#include "clipboard.h"
#include "main_form.h"

void MainForm::mnuEditCut_Click() {
    forms::Clipboard::SetText(Text1->selText());
    Text1->setSelText(QString());
}

void MainForm::mnuEditCopy_Click() {
    forms::Clipboard::SetText(Text1->selText());
}

// An empty clipboard, or one holding only an image, still replaces the selection: with nothing.
void MainForm::mnuEditPaste_Click() {
    Text1->setSelText(forms::Clipboard::GetText());
}

void MainForm::mnuEditDelete_Click() {
    Text1->setSelText(QString());
}
