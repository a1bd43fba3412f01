// Cut, Copy, Paste and Delete, chosen from the Edit menu: what they leave in the text area, on
// the clipboard, in the document buffer, and in the file a Save right after writes.
#include "buffer_text.h"
#include "main_form.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the clipboard holds, as a row gives it: no value for nothing at all, a QImage for an image
// and no text, a QString for text.
void putOnClipboard(const QVariant& content) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The type decides, not the value: an empty QString still puts text on the clipboard, while a
    // default QVariant clears it. The rows rely on that difference.
    if (content.typeId() == QMetaType::QString) {
        clipboard->setText(content.toString());
    } else if (content.typeId() == QMetaType::QImage) {
        // The clipboard takes ownership of the data, so it is not deleted here.
        auto* data = new QMimeData;
        data->setImageData(content);
        clipboard->setMimeData(data);
    } else {
        clipboard->clear();
    }
}

// A failed check returns from this helper only, and the calling test runs on. A caller with more
// to do afterwards has to ask QTest::currentTestFailed().
void verifyClipboard(const QVariant& expected) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (expected.typeId() == QMetaType::QString) {
        // Expected empty text must be there as text; a cleared clipboard does not pass for it.
        QVERIFY(data && data->hasText());
        QCOMPARE(data->text(), expected.toString());
    } else if (expected.typeId() == QMetaType::QImage) {
        // Only the presence of an image is checked, not its pixels. The absence of text shows that
        // no command added any beside it.
        QVERIFY(data && data->hasImage());
        QVERIFY(!data->hasText());
    } else {
        // An empty clipboard may show as no data object or as one without formats, and both count.
        QVERIFY(!data || data->formats().isEmpty());
    }
}

QImage smallImage() {
    QImage image(4, 3, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled before use.
    image.fill(Qt::red);
    return image;
}

} // namespace

// Each data row runs between init() and cleanup(), which bring up and unload the main form, so no
// row depends on another's text, selection or clipboard. The tests drive the form's text box and
// menu actions directly.
class tst_EditCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void command_data();
    void command();
    void twoCommands_data();
    void twoCommands();
    void saveRightAfter_data();
    void saveRightAfter();
    void keyboardCopyOffersPlainText_data();
    void keyboardCopyOffersPlainText();
    void keyboardPasteTakesPlainText_data();
    void keyboardPasteTakesPlainText();

private:
    void select(int anchor, int position);
    void choose(const QString& command);

    // Not owned: init() sets it, and it is null again once cleanup() has unloaded the form.
    MainForm* form = nullptr;
};

void tst_EditCommands::init() {
    form = &forms::instance<MainForm>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
}

void tst_EditCommands::cleanup() {
    form->Unload();
    // An object given to deleteLater() goes only when its deferred delete event is handled.
    // Sending those events now finishes them before the next init() asks for a form.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    form = nullptr;
    QGuiApplication::clipboard()->clear();
}

void tst_EditCommands::select(int anchor, int position) {
    // The order turns round here: setCaret() takes the caret's position first and the fixed end of
    // the selection second.
    form->Text1->setCaret(position, anchor);
}

// The text box's own shortcuts bypass the Edit menu; what they offer other programs must still be
// the plain text, not markup carrying the box's grey.
void tst_EditCommands::keyboardCopyOffersPlainText_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("textAfter");
    // Both rows select 1 to 6 of "one\ntwo", which is "ne\ntw". Copy leaves the text whole; Cut
    // leaves the first and the last o.
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << u"one\ntwo"_s;
    QTest::newRow("Ctrl+X") << int(Qt::Key_X) << u"oo"_s;
}

void tst_EditCommands::keyboardCopyOffersPlainText() {
    QFETCH(int, key);
    QFETCH(QString, textAfter);
    form->Text1->setText(u"one\ntwo"_s);
    select(1, 6);
    QTest::keyClick(form->Text1, Qt::Key(key), Qt::ControlModifier);

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    // The whole list is compared, so an extra text/html or rich text format beside the plain text
    // fails the test.
    QCOMPARE(data->formats(), QStringList{u"text/plain"_s});
    QCOMPARE(data->text(), u"ne\ntw"_s);
    QCOMPARE(form->Text1->text(), textAfter);
    QCOMPARE(bufferText(*form), textAfter);
}

// Ctrl+V and a drop take the same text as Paste, in whatever form another program offers it.
void tst_EditCommands::keyboardPasteTakesPlainText_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("offered");
    QTest::addColumn<QString>("textAfter");
    QTest::newRow("plain text") << u"text/plain"_s << "bc"_ba << u"abcd"_s;
    // The bytes c3 bc and c3 9f are ü and ß in UTF-8. Read one byte a character, they would give
    // four characters instead of two.
    QTest::newRow("only UTF-8 text under its MIME type")
        << u"text/plain;charset=utf-8"_s << "gr\xc3\xbc\xc3\x9f"_ba << u"agrüßd"_s;
    // The pair \r\n has to become one line break, not two.
    QTest::newRow("CRLF line breaks") << u"text/plain"_s << "b\r\nc"_ba << u"ab\ncd"_s;
    QTest::newRow("only markup inserts nothing") << u"text/html"_s << "<b>x</b>"_ba << u"ad"_s;
}

void tst_EditCommands::keyboardPasteTakesPlainText() {
    QFETCH(QString, format);
    QFETCH(QByteArray, offered);
    QFETCH(QString, textAfter);
    form->Text1->setText(u"ad"_s);
    select(1, 1);
    auto* data = new QMimeData;
    data->setData(format, offered);
    // The clipboard owns the data from here on, but the drop below uses the same object. Nothing
    // may replace the clipboard's content before the drop is done.
    QGuiApplication::clipboard()->setMimeData(data);

    QTest::keyClick(form->Text1, Qt::Key_V, Qt::ControlModifier);

    QCOMPARE(form->Text1->text(), textAfter);
    QCOMPARE(bufferText(*form), textAfter);

    // Dropped between the same two letters, it gives the same text.
    form->Text1->setText(u"ad"_s);
    // The caret goes between the letters only to find the point to drop at. Its rectangle is in
    // the text box's coordinates, so the viewport's offset is taken off for events sent to the
    // viewport.
    form->Text1->setCaret(1);
    const QPoint at = form->Text1->inputMethodQuery(Qt::ImCursorRectangle).toRect().center() -
                      form->Text1->viewport()->pos();
    // With the caret back at the start, the drop has to go by the event's position: "bc" put in at
    // the caret would give "bcad" instead of "abcd".
    form->Text1->setCaret(0);
    // The enter event goes first, as in a real drag, where a widget that has not accepted it gets
    // no drop.
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->Text1->viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->Text1->viewport(), &drop);
    QCOMPARE(form->Text1->text(), textAfter);
    QCOMPARE(bufferText(*form), textAfter);
}

// Chooses an item of the Edit menu by its caption.
void tst_EditCommands::choose(const QString& command) {
    const QHash<QString, QAction*> items{{u"Cut"_s, form->mnuEditCut},
                                         {u"Copy"_s, form->mnuEditCopy},
                                         {u"Paste"_s, form->mnuEditPaste},
                                         {u"Delete"_s, form->mnuEditDelete}};
    // An unknown caption fails the test and triggers nothing, but this returns from choose() only.
    QVERIFY(items.contains(command));
    // trigger() does nothing on a disabled action, so a command that is wrongly greyed out shows
    // up as an unchanged text or clipboard.
    items.value(command)->trigger();
}

void tst_EditCommands::command_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("text");
    // The selection runs from anchor to position, where the caret is; an anchor above the position
    // is a selection made backwards. Both count UTF-16 units, so an emoji takes two.
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QVariant>("clipboard");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<QVariant>("clipboardAfter");

    // A QVariant without a type stands for an empty clipboard, which is not the same as empty
    // text.
    const QVariant nothing;
    const QVariant image = smallImage();
    // A value streamed into a row must have exactly its column's type, so a string for a QVariant
    // column is wrapped first.
    const auto text = [](const QString& s) { return QVariant(s); };

    QTest::newRow("Cut a selection") << u"Cut"_s << u"hello world"_s << 0 << 6 << text(u"old"_s)
                                     << u"world"_s << text(u"hello "_s);
    // From 11 back to 5 takes " world" with its leading space, the same as 5 to 11 would.
    QTest::newRow("Cut a selection made backwards")
        << u"Cut"_s << u"hello world"_s << 11 << 5 << nothing << u"hello"_s << text(u" world"_s);
    QTest::newRow("Cut with nothing selected empties the clipboard's text")
        << u"Cut"_s << u"hello"_s << 2 << 2 << text(u"old"_s) << u"hello"_s << text(QString());
    QTest::newRow("Cut replaces an image on the clipboard")
        << u"Cut"_s << u"abc"_s << 1 << 2 << image << u"ac"_s << text(u"b"_s);
    // The selection starts at the e of "one" and ends after the t of "three", so "on" and "hree"
    // join into one line.
    QTest::newRow("Cut across lines") << u"Cut"_s << u"one\ntwo\nthree"_s << 2 << 9 << nothing
                                      << u"onhree"_s << text(u"e\ntwo\nt"_s);
    // The emoji is at 6 and 7, so 3 to 9 takes ß, e, a space, both halves of the emoji and the
    // second space.
    QTest::newRow("Cut non-ASCII and emoji")
        << u"Cut"_s << u"Grüße 😀 日本"_s << 3 << 9 << nothing << u"Grü日本"_s << text(u"ße 😀 "_s);
    QTest::newRow("Cut everything")
        << u"Cut"_s << u"one\ntwo\n"_s << 0 << 8 << nothing << QString() << text(u"one\ntwo\n"_s);

    QTest::newRow("Copy a selection") << u"Copy"_s << u"hello world"_s << 6 << 11 << text(u"old"_s)
                                      << u"hello world"_s << text(u"world"_s);
    QTest::newRow("Copy with nothing selected puts empty text on the clipboard")
        << u"Copy"_s << u"hello"_s << 5 << 5 << text(u"old"_s) << u"hello"_s << text(QString());
    QTest::newRow("Copy with nothing selected replaces an image")
        << u"Copy"_s << u"hello"_s << 0 << 0 << image << u"hello"_s << text(QString());
    QTest::newRow("Copy from an empty text area")
        << u"Copy"_s << QString() << 0 << 0 << nothing << QString() << text(QString());
    QTest::newRow("Copy lines with an empty one and a trailing break")
        << u"Copy"_s << u"a\n\nb\nc"_s << 0 << 5 << nothing << u"a\n\nb\nc"_s
        << text(u"a\n\nb\n"_s);
    // The emoji fills 11 and 12, the no-break space is at 13 and the euro sign at 14. The no-break
    // space has to arrive as U+00A0, not as an ordinary space.
    QTest::newRow("Copy non-ASCII, emoji, a tab and a no-break space")
        << u"Copy"_s << u"x Ελληνικά\t🎉\u00a0€ y"_s << 2 << 15 << nothing
        << u"x Ελληνικά\t🎉\u00a0€ y"_s << text(u"Ελληνικά\t🎉\u00a0€"_s);

    QTest::newRow("Paste at the caret")
        << u"Paste"_s << u"ad"_s << 1 << 1 << text(u"bc"_s) << u"abcd"_s << text(u"bc"_s);
    QTest::newRow("Paste over a selection")
        << u"Paste"_s << u"a--d"_s << 1 << 3 << text(u"bc"_s) << u"abcd"_s << text(u"bc"_s);
    QTest::newRow("Paste into an empty text area")
        << u"Paste"_s << QString() << 0 << 0 << text(u"x"_s) << u"x"_s << text(u"x"_s);
    // Paste replaces the selection even when there is nothing to put in its place, so "bc" goes
    // and the clipboard stays empty.
    QTest::newRow("Paste an empty clipboard over a selection removes it")
        << u"Paste"_s << u"abcd"_s << 1 << 3 << nothing << u"ad"_s << nothing;
    QTest::newRow("Paste an empty clipboard at the caret inserts nothing")
        << u"Paste"_s << u"abcd"_s << 2 << 2 << nothing << u"abcd"_s << nothing;
    QTest::newRow("Paste an image over a selection removes it and keeps the image")
        << u"Paste"_s << u"abcd"_s << 3 << 1 << image << u"ad"_s << image;
    // The text ends as it does with an empty clipboard, but here the clipboard must still offer
    // its empty text afterwards.
    QTest::newRow("Paste the empty text of a Copy with nothing selected")
        << u"Paste"_s << u"abcd"_s << 1 << 3 << text(QString()) << u"ad"_s << text(QString());
    QTest::newRow("Paste lines at the caret")
        << u"Paste"_s << u"ad"_s << 1 << 1 << text(u"b\n\nc\n"_s) << u"ab\n\nc\nd"_s
        << text(u"b\n\nc\n"_s);
    // Each \r\n and each lone \r becomes one \n in the document: b, c and x each end a line, and
    // the last pair adds an empty one. The clipboard keeps the original breaks.
    QTest::newRow("Paste CRLF and CR line breaks from another program")
        << u"Paste"_s << u"ad"_s << 1 << 1 << text(u"b\r\nc\rx\r\n\r\n"_s) << u"ab\nc\nx\n\nd"_s
        << text(u"b\r\nc\rx\r\n\r\n"_s);
    // Each emoji is two units, so 2 to 4 is the whole second one and the first stays intact.
    QTest::newRow("Paste non-ASCII and emoji over emoji")
        << u"Paste"_s << u"😀😀"_s << 2 << 4 << text(u"Grüße 🎉"_s) << u"😀Grüße 🎉"_s
        << text(u"Grüße 🎉"_s);

    QTest::newRow("Delete a selection keeps the clipboard")
        << u"Delete"_s << u"abcd"_s << 1 << 3 << text(u"keep"_s) << u"ad"_s << text(u"keep"_s);
    QTest::newRow("Delete with nothing selected does nothing")
        << u"Delete"_s << u"abcd"_s << 2 << 2 << text(u"keep"_s) << u"abcd"_s << text(u"keep"_s);
    QTest::newRow("Delete across lines keeps an image")
        << u"Delete"_s << u"one\ntwo\nthree"_s << 9 << 2 << image << u"onhree"_s << image;
    QTest::newRow("Delete everything")
        << u"Delete"_s << u"one\n😀"_s << 0 << 6 << nothing << QString() << nothing;
}

void tst_EditCommands::command() {
    QFETCH(QString, command);
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QVariant, clipboard);
    QFETCH(QString, textAfter);
    QFETCH(QVariant, clipboardAfter);

    // Given the text with its selection, and the clipboard's content
    form->Text1->setText(text);
    select(anchor, position);
    putOnClipboard(clipboard);

    // When the command is chosen from the Edit menu
    choose(command);

    // Then
    QCOMPARE(form->Text1->text(), textAfter);
    QCOMPARE(bufferText(*form), textAfter);
    verifyClipboard(clipboardAfter);
    // Without this, a failure inside verifyClipboard() would be followed by the selection check
    // below.
    if (QTest::currentTestFailed())
        return;
    // Copy leaves the selection as it was; the others leave none.
    const QString selected = text.mid(qMin(anchor, position), qAbs(position - anchor));
    // The start and length are worked out for either direction: anchor 11 and position 5 give
    // mid(5, 6).
    QCOMPARE(form->Text1->selText(), command == u"Copy"_s ? selected : QString());
}

// What one command leaves on the clipboard, the next one uses.
void tst_EditCommands::twoCommands_data() {
    QTest::addColumn<QString>("text");
    // QPoint serves as a pair here: x is the anchor and y the position.
    QTest::addColumn<QPoint>("firstSelection"); // anchor, position
    QTest::addColumn<QString>("first");
    QTest::addColumn<QPoint>("secondSelection");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<QString>("clipboardAfter");

    // Copy has to replace "old" with empty text. If it left the clipboard alone, the Paste over
    // "bc" would give "aoldd" instead of "ad".
    QTest::newRow("Copy with nothing selected, then Paste over a selection")
        << u"abcd"_s << QPoint(2, 2) << u"Copy"_s << QPoint(1, 3) << u"Paste"_s << u"ad"_s
        << QString();
    QTest::newRow("Cut with nothing selected, then Paste at the caret")
        << u"abcd"_s << QPoint(4, 4) << u"Cut"_s << QPoint(2, 2) << u"Paste"_s << u"abcd"_s
        << QString();
    // The second selection counts in the text the first command left: after the Cut that is "two",
    // and 3 is its end.
    QTest::newRow("Cut, then Paste elsewhere moves the text")
        << u"one two"_s << QPoint(0, 4) << u"Cut"_s << QPoint(3, 3) << u"Paste"_s << u"twoone "_s
        << u"one "_s;
    QTest::newRow("Copy lines, then Paste them twice over")
        << u"a\nb"_s << QPoint(0, 3) << u"Copy"_s << QPoint(3, 3) << u"Paste"_s << u"a\nba\nb"_s
        << u"a\nb"_s;
    QTest::newRow("Copy, then Delete keeps the copy")
        << u"x😀y"_s << QPoint(1, 3) << u"Copy"_s << QPoint(0, 4) << u"Delete"_s << QString()
        << u"😀"_s;
}

void tst_EditCommands::twoCommands() {
    QFETCH(QString, text);
    QFETCH(QPoint, firstSelection);
    QFETCH(QString, first);
    QFETCH(QPoint, secondSelection);
    QFETCH(QString, second);
    QFETCH(QString, textAfter);
    QFETCH(QString, clipboardAfter);

    // Known text goes in first, so a first command that fails to touch the clipboard shows in the
    // result of the second.
    putOnClipboard(u"old"_s);
    form->Text1->setText(text);
    select(firstSelection.x(), firstSelection.y());
    choose(first);
    select(secondSelection.x(), secondSelection.y());
    choose(second);

    QCOMPARE(form->Text1->text(), textAfter);
    QCOMPARE(bufferText(*form), textAfter);
    // The QString becomes a QVariant of that type, so an empty value demands empty text on the
    // clipboard, not an empty clipboard.
    verifyClipboard(clipboardAfter);
}

void tst_EditCommands::saveRightAfter_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("saved");

    // "keep this" ends at 9 and the line break is at 19, so the comma goes with the cut part and
    // the break stays.
    QTest::newRow("Cut a part of a line") << u"Cut"_s << u"keep this, cut this\nand this line"_s
                                          << 9 << 19 << u"keep this\nand this line"_s;
    // From 6 to 12 is the whole middle line with its own break, which leaves the first break to
    // part the two lines that remain.
    QTest::newRow("Cut across lines with non-ASCII")
        << u"Cut"_s << u"Grüße\nweg ä\n😀 bleibt"_s << 6 << 12 << u"Grüße\n😀 bleibt"_s;
    QTest::newRow("Cut everything") << u"Cut"_s << u"all\nof it"_s << 0 << 9 << QString();
    QTest::newRow("Delete everything") << u"Delete"_s << u"all\nof it"_s << 9 << 0 << QString();
}

void tst_EditCommands::saveRightAfter() {
    QFETCH(QString, command);
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, saved);

    // Given a document saved before, so that Save writes to its path without asking
    QTemporaryDir dir;
    // The directory is new for each row and goes when the test returns, so no file from an earlier
    // row can be read by mistake.
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"document.rtf"_s);
    form->Status->setCaption(u"saved"_s);
    form->Filename->setCaption(path);
    form->Text1->setText(text);
    select(anchor, position);

    // When the command is followed at once by File > Save
    choose(command);
    // Checked before the Save, so a command that did not reach the buffer is told apart from a
    // Save that wrote the wrong text.
    QCOMPARE(bufferText(*form), saved);
    form->mnuFileSave->trigger();

    // Then the file holds the text without the part taken away
    QFile file(path);
    // Nothing else creates this file, so opening it shows that Save wrote to the path.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("{\\rtf1"));
    // A separate document reads the file, so the comparison rests on what is on disk and not on
    // the form's buffer.
    richtext::Document readBack;
    const std::optional<richtext::IoError> error = readBack.loadFile(path.toStdString());
    // loadFile() gives a value only on failure, so the message is taken only when there is one.
    QVERIFY2(!error, error ? error->message().c_str() : "");
    QCOMPARE(QString::fromStdU16String(richtext::toString(readBack.text())), saved);
}

QTEST_MAIN(tst_EditCommands)
#include "tst_edit_commands.moc"
