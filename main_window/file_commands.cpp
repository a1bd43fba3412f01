// The File menu: documents in and out through the file dialog and the document buffer, the
// window caption, and the saved marker with its remembered path.
#include "failure_advice.h"
#include "file_io.h"
#include "main_form.h"
#include "memory.h"
#include "message_box.h"
#include "rtf_formatting.h"
#include "wait_cursor.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextDocument>
#include <algorithm>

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

// What failed, the file and the system's reason, and what the user can do about it.
QString describe(FileAction action, const richtext::IoError& error) {
    QString text = (action == FileAction::Open ? u"The document could not be opened.\n"_s
                                               : u"The document could not be saved.\n"_s) +
                   QString::fromStdString(error.message());
    if (const QString advice = failureAdvice(action, error); !advice.isEmpty())
        text += u'\n' + advice;
    return text;
}

QString count(std::size_t n) {
    return QLocale(QLocale::English).toString(qulonglong(n));
}

QString dataSize(std::uint64_t bytes) {
    return QLocale(QLocale::English)
        .formattedDataSize(qint64(bytes), 1, QLocale::DataSizeTraditionalFormat);
}

// A document the text area could not take in is refused before it gets there: an allocation
// that fails inside Qt ends the program, and the unsaved text with it. The number of lines
// matters as much as the size: every line costs the text area far more than its characters.
std::optional<std::string> tooLargeToShow(const MainForm& form, const richtext::LoadReport& read) {
    const forms::MemoryNeed need = forms::textBoxNeed(read.characters, read.lines);
    // The text it replaces is given back first: the text area's and the buffer's.
    const QTextDocument& shown = *form.Text1->document();
    const forms::MemoryNeed freed = forms::textBoxNeed(std::uint64_t(shown.characterCount()),
                                                       std::uint64_t(shown.blockCount()));
    const std::optional<forms::MemoryRoom> room = forms::tooLittleRoom(need, freed);
    if (!room)
        return std::nullopt;
    return (u"the document is too large to show: its "_s + count(read.lines) + u" lines and "_s +
            count(read.characters) + u" characters would take about "_s + dataSize(room->needed) +
            u" more memory, and this program may take only "_s + dataSize(room->bytes) +
            u" more, by "_s + room->limit + u'.')
        .toStdString();
}

// What the user must know of a document that opened with less than its file holds: a Save
// writes what is shown, and the rest is gone for good. Empty when it opened whole.
QString openedInPart(const QString& path, const richtext::LoadReport& report) {
    QString why;
    if (report.status == richtext::ReadStatus::UnbalancedGroups) {
        why = report.damageOffset >= report.fileSize
                  ? u"the document is damaged or cut short: it stops after "_s +
                        count(report.fileSize) +
                        u" bytes without its proper end, so the rest of it is probably missing."_s
                  : u"the document is damaged: a closing brace at byte "_s +
                        count(report.damageOffset) + u" of "_s + count(report.fileSize) +
                        u" ends it early, and what follows is left out."_s;
        why += u" Saving will keep only the text shown."_s;
    } else if (report.invalidBytes > 0) {
        const bool one = report.invalidBytes == 1;
        why = (one ? u"1 byte is not valid UTF-8 and is shown as \uFFFD"_s
                   : count(report.invalidBytes) +
                         u" bytes are not valid UTF-8 and are shown as \uFFFD"_s) +
              u". Saving will write the replacement character \uFFFD (U+FFFD) in "_s +
              (one ? u"its"_s : u"their"_s) + u" place."_s;
    }
    if (why.isEmpty())
        return {};
    return u"The document was opened, but not all of it could be read.\n"_s + path + u": "_s + why;
}

// Writes the buffer to `path`, or tells the user why it could not; the file is then left as it
// was. True when written.
bool save(MainForm& form, const QString& path) {
    const auto error = [&] {
        const forms::WaitCursor busy(&form);
        return form.RichTextBox1.saveFile(localPath(path));
    }();
    if (error)
        forms::MsgBox(&form, describe(FileAction::Save, *error));
    // A save that was killed while it wrote a file in place left the old text beside it.
    for (const std::string& copy : richtext::interruptedSaveCopies(localPath(path)))
        forms::MsgBox(&form, u"An earlier save of this document was interrupted.\n"_s + path +
                                 u": the text it replaced is kept in "_s +
                                 QFile::decodeName(QByteArray::fromStdString(copy)) + u'.');
    return !error;
}

// Replacing a document that has formatting keeps only its text: this sentence says what goes.
// "" for a plain file and for one this program wrote.
QString formattingLost(const QString& path) {
    std::string bytes;
    if (richtext::readWholeFile(localPath(path), bytes))
        return QString();
    const std::string lost =
        richtext::rtf::describeFormatting(richtext::rtf::scanFormatting(bytes));
    if (lost.empty())
        return QString();
    return QFileInfo(path).fileName() + u" has formatting \u2014 "_s +
           QString::fromStdString(lost) + u" \u2014 that NiMo does not keep."_s;
}

// The question before a file is replaced, when there is more to it than that the file exists
// (the dialog asks that one, or the chooser has asked it already); "" when there is not.
QString replaceQuestion(const QString& path) {
    const QString lost = formattingLost(path);
    return lost.isEmpty() ? QString() : lost + u" Replace it with plain text?"_s;
}

// The state labels show only the first characters of the path that Save writes to; the whole
// path is in their tooltips and read by screen readers.
void explainSavePath(MainForm& form, const QString& path) {
    form.Filename->setToolTip(path);
    form.Filename->setAccessibleDescription(path);
    form.Status->setToolTip(u"Save writes to the path beside"_s);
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
    richtext::LoadReport report;
    std::optional<richtext::IoError> error;
    {
        // Most of a large document's time goes to the text area taking in its text.
        const forms::WaitCursor busy(this);
        error = RichTextBox1.loadFile(localPath(CommonDialog1.fileName()),
                                      [&](const richtext::LoadReport& read) {
                                          report = read;
                                          return tooLargeToShow(*this, read);
                                      });
        if (!error)
            Text1->setText(bufferText(RichTextBox1));
    }
    if (error) {
        forms::MsgBox(this, describe(FileAction::Open, *error));
        return;
    }
    setCaption(u"NiMo - "_s + CommonDialog1.fileName());
    // Told once the text is on screen, so that the user sees what the message speaks of.
    if (const QString note = openedInPart(CommonDialog1.fileName(), report); !note.isEmpty())
        forms::MsgBox(this, note);
}

void MainForm::mnuSaveAs_Click() {
    CommonDialog1.setFilter(documentFilter);
    CommonDialog1.setReplaceQuestion(replaceQuestion);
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
    CommonDialog1.setReplaceQuestion(replaceQuestion);
    if (!CommonDialog1.ShowSave() || !save(*this, CommonDialog1.fileName()))
        return;
    setCaption(u"NiMo - "_s + CommonDialog1.fileName());
    Status->setCaption(savedMarker);
    Filename->setCaption(CommonDialog1.fileName());
    explainSavePath(*this, CommonDialog1.fileName());
}

// Ends the program with nothing asked: unsaved text is not kept.
void MainForm::mnuFileExit_Click() {
    forms::End();
}
