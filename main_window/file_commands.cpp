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
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString documentFilter = u"Text Files (*.TXT)|*.TXT|All Files (*.*)|*.*"_s;
const QString savedMarker = u"saved"_s;

// File names reach the buffer as the file system spells them.
std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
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

// A document the text area could not take in is refused before it gets there: an allocation
// that fails inside Qt ends the program, and the unsaved text with it. The number of lines
// matters as much as the size: every line costs the text area far more than its characters.
std::optional<std::string> tooLargeToShow(const MainForm& form, const richtext::LoadReport& read) {
    const forms::MemoryNeed need =
        forms::textBoxNeed(read.characters, read.lines, read.longestLine);
    // The text it replaces is given back first: the text area's and the buffer's. The text
    // read is in memory already (and becomes the buffer's): it counts as in use by now.
    forms::MemoryNeed freed = forms::textBoxNeed(std::uint64_t(form.Text1->length()),
                                                 std::uint64_t(form.Text1->store().lineCount()));
    freed.resident += 2 * std::uint64_t(read.characters);
    freed.address += 2 * std::uint64_t(read.characters);
    const std::optional<forms::MemoryRoom> room = forms::tooLittleRoom(need, freed);
    if (!room)
        return std::nullopt;
    return (u"the document is too large to show: "_s +
            forms::shortage(read.lines, read.characters, *room))
        .toStdString();
}

// What the user must know of a document that did not open as its file has it: a Save writes what
// is shown, and what was not read, or read otherwise, is then so for good. Empty when it opened
// whole.
QString openedInPart(const QString& path, const richtext::LoadReport& report) {
    QString what;
    QString why;
    if (report.status == richtext::ReadStatus::UnbalancedGroups) {
        what = u"not all of it could be read."_s;
        why = report.damageOffset >= report.fileSize
                  ? u"the document is damaged or cut short: it stops after "_s +
                        count(report.fileSize) +
                        u" bytes without its proper end, so the rest of it is probably missing."_s
                  : u"the document is damaged: a closing brace at byte "_s +
                        count(report.damageOffset) + u" of "_s + count(report.fileSize) +
                        u" ends it early, and what follows is left out."_s;
        why += u" Saving will keep only the text shown."_s;
    } else if (report.invalidBytes > 0) {
        // Most often a program that writes Windows-1252 added to a UTF-8 text: each such byte
        // is the character it was in that program.
        what = u"part of it is in another encoding."_s;
        why = report.invalidBytes == 1
                  ? u"1 byte is not valid UTF-8 and was read as a Windows-1252 character. "
                    u"Saving will keep that character as shown."_s
                  : count(report.invalidBytes) +
                        u" bytes are not valid UTF-8 and were read as Windows-1252 characters. "
                        u"Saving will keep those characters as shown."_s;
    }
    if (why.isEmpty())
        return {};
    return u"The document was opened, but "_s + what + u'\n' + path + u": "_s + why;
}

// Writes the buffer to `path`, or tells the user why it could not; the file is then left as it
// was. True when written.
bool save(MainForm& form, const QString& path) {
    const auto error = [&]() -> std::optional<richtext::IoError> {
        const forms::WaitCursor busy(&form);
        // Nothing that goes wrong in a save may end the program with the text unsaved: running
        // out of memory, or a system call that throws (as std::random_device may).
        try {
            form.bringMirrorLevel();
            return form.RichTextBox1.saveFile(localPath(path));
        } catch (const std::bad_alloc&) {
            return richtext::IoError{localPath(path), "Not enough memory"};
        } catch (const std::exception& e) {
            return richtext::IoError{localPath(path), e.what()};
        }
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

// The question reads no more of the old file than this: a copy of a large file might not fit
// into memory beside the document. Formatting past it goes unnamed, and the question says so.
constexpr qint64 scannedBytes = qint64{16} << 20;

// Replacing a document that has formatting keeps only its text: this sentence says what goes.
// "" for a plain file, for one this program wrote, and for one that cannot be read.
QString formattingLost(const QString& path) {
    try {
        QFile file(path);
        // Only a regular file is read: reading a pipe would wait for a writer.
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            return QString();
        const QByteArray head = file.read(scannedBytes);
        const std::string lost = richtext::rtf::describeFormatting(
            richtext::rtf::scanFormatting(std::string_view(head.constData(), head.size())));
        if (lost.empty())
            return QString();
        return QFileInfo(path).fileName() + u" has formatting \u2014 "_s +
               QString::fromStdString(lost) +
               (file.atEnd() ? u""_s : u" (in its first 16 MB: the rest was not read)"_s) +
               u" \u2014 that NiMo does not keep."_s;
    } catch (const std::bad_alloc&) {
        return QString(); // the usual question, which needs no memory to speak of
    }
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
    try {
        Text1->setText(QString());
    } catch (const std::bad_alloc&) {
        commandFailed(u"The text could not be cleared."_s);
    }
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
        if (!error) {
            // The buffer holds the file's text now, whatever it was behind before.
            m_mirrorBehind = false;
            try {
                // Straight from the buffer's text, which needs no copying back.
                Text1->setStore(forms::TextStore(RichTextBox1.text()), true);
            } catch (const std::bad_alloc&) {
                // The buffer holds the file's text, and the text area perhaps a part of it.
                commandFailed(u"The document could not be shown whole."_s);
                return;
            }
        }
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
