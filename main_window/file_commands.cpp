// The File menu: documents in and out through the file dialog and the document buffer, the
// window caption, and the saved marker with its remembered path.
#include "main_form.h"
#include "message_box.h"
#include "wait_cursor.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString documentFilter = u"Text Files (*.TXT)|*.TXT|All Files (*.*)|*.*"_s;
const QString savedMarker = u"saved"_s;

// File names reach the buffer as the file system spells them.
std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString bufferText(const richtext::Document& buffer) {
    const std::u16string& text = buffer.text();
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

QString describe(const char* what, const richtext::IoError& error) {
    return QString::fromUtf8(what) + u'\n' + QString::fromStdString(error.message());
}

// Writes the buffer to `path`, or tells the user why it could not; the file is then left as it
// was. True when written.
bool save(MainForm& form, const QString& path) {
    const auto error = [&] {
        const forms::WaitCursor busy(&form);
        return form.RichTextBox1.saveFile(localPath(path));
    }();
    if (error)
        forms::MsgBox(&form, describe("The document could not be saved.", *error));
    return !error;
}

} // namespace

void MainForm::mnuFileNew_Click() {
    Text1->setText(QString());
}

// A cancelled dialog or a file that cannot be read leaves everything as it was.
void MainForm::mnuFileOpen_Click() {
    CommonDialog1.setFilter(documentFilter);
    if (!CommonDialog1.ShowOpen())
        return;
    std::optional<richtext::IoError> error;
    {
        // Most of a large document's time goes to the text area taking in its text.
        const forms::WaitCursor busy(this);
        error = RichTextBox1.loadFile(localPath(CommonDialog1.fileName()));
        if (!error)
            Text1->setText(bufferText(RichTextBox1));
    }
    if (error) {
        forms::MsgBox(this, describe("The document could not be opened.", *error));
        return;
    }
    setCaption(u"NiMo - "_s + CommonDialog1.fileName());
}

void MainForm::mnuSaveAs_Click() {
    CommonDialog1.setFilter(documentFilter);
    if (!CommonDialog1.ShowSave() || !save(*this, CommonDialog1.fileName()))
        return;
    setCaption(u"NiMo - "_s + CommonDialog1.fileName());
}

// Once a Save has gone through the dialog, every later Save writes to the path it chose.
// A first Save that is cancelled or fails leaves the marker unset.
void MainForm::mnuFileSave_Click() {
    if (Status->caption() == savedMarker) {
        save(*this, Filename->caption());
        return;
    }
    CommonDialog1.setFilter(documentFilter);
    if (!CommonDialog1.ShowSave() || !save(*this, CommonDialog1.fileName()))
        return;
    setCaption(u"NiMo - "_s + CommonDialog1.fileName());
    Status->setCaption(savedMarker);
    Filename->setCaption(CommonDialog1.fileName());
}

// Ends the program with nothing asked: unsaved text is not kept.
void MainForm::mnuFileExit_Click() {
    forms::End();
}
