// The file dialog layer: how the filter string becomes what the user is offered, that the last
// chosen file is kept from one use to the next, and Qt's own dialog as it is shown.
#include "common_dialog.h"
#include "deadline.h"
#include "message_box.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using forms::FileDialogRequest;
using forms::FilterEntry;

class tst_CommonDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void filter_data();
    void filter();
    void caseBlindPattern_data();
    void caseBlindPattern();
    void fileNameKeptBetweenUses();
    void systemDialog_data();
    void systemDialog();
    void replaceQuestion_data();
    void replaceQuestion();
};

// Qt's dialog keeps its history in the user's settings; keep the test's apart.
void tst_CommonDialog::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
}

void tst_CommonDialog::filter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<FilterEntry>>("entries");
    QTest::addColumn<QStringList>("nameFilters");

    QTest::newRow("the editor's two entries")
        << u"Text Files (*.TXT)|*.TXT|All Files (*.*)|*.*"_s
        << QList<FilterEntry>{{u"Text Files (*.TXT)"_s, u"*.TXT"_s},
                              {u"All Files (*.*)"_s, u"*.*"_s}}
        << QStringList{u"Text Files (*.TXT) (*.TXT *.[tT][xX][tT])"_s, u"All Files (*.*) (*)"_s};
    QTest::newRow("several patterns in one entry")
        << u"Documents|*.txt;*.Rtf"_s << QList<FilterEntry>{{u"Documents"_s, u"*.txt;*.Rtf"_s}}
        << QStringList{u"Documents (*.txt *.[tT][xX][tT] *.Rtf *.[rR][tT][fF])"_s};
    // "*.*" means every file, as where it comes from; Qt's "*.*" wants a dot in the name.
    QTest::newRow("every file, with a dot in its name or not")
        << u"All|*.*;*.x.*"_s << QList<FilterEntry>{{u"All"_s, u"*.*;*.x.*"_s}}
        << QStringList{u"All (* *.x.* *.[xX].*)"_s};
    QTest::newRow("a description without its pattern is dropped")
        << u"Text|*.txt|Orphan"_s << QList<FilterEntry>{{u"Text"_s, u"*.txt"_s}}
        << QStringList{u"Text (*.txt *.[tT][xX][tT])"_s};
    QTest::newRow("no filter") << QString() << QList<FilterEntry>{} << QStringList{};
}

void tst_CommonDialog::filter() {
    QFETCH(QString, filter);
    QFETCH(QList<FilterEntry>, entries);
    QFETCH(QStringList, nameFilters);

    QCOMPARE(forms::parseFilter(filter), entries);
    QCOMPARE(forms::nameFilters(entries), nameFilters);
}

void tst_CommonDialog::caseBlindPattern_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("blind");

    QTest::newRow("extension") << u"*.TXT"_s << u"*.[tT][xX][tT]"_s;
    QTest::newRow("no letters") << u"*.*"_s << u"*.*"_s;
    QTest::newRow("digits and wildcards stay") << u"?1*.c"_s << u"?1*.[cC]"_s;
    QTest::newRow("an existing set is left alone") << u"*.[ch]pp"_s << u"*.[ch][pP][pP]"_s;
    QTest::newRow("letters beyond ASCII") << u"*.ä"_s << u"*.[äÄ]"_s;
}

void tst_CommonDialog::caseBlindPattern() {
    QFETCH(QString, pattern);
    QFETCH(QString, blind);

    QCOMPARE(forms::caseBlindPattern(pattern), blind);
}

// Each use starts from the file chosen last, in either dialog; a cancel forgets nothing.
void tst_CommonDialog::fileNameKeptBetweenUses() {
    QWidget owner;
    forms::CommonDialog dialog(&owner);
    QList<FileDialogRequest> requests;
    QList<std::optional<QString>> answers{u"/d/a.txt"_s, std::nullopt, u"/e/b.rtf"_s, std::nullopt};
    dialog.setChooser([&](const FileDialogRequest& request) {
        requests.append(request);
        return answers.takeFirst();
    });
    dialog.setFilter(u"Text Files (*.TXT)|*.TXT"_s);

    QVERIFY(dialog.ShowSave());
    QCOMPARE(dialog.fileName(), u"/d/a.txt"_s);
    QVERIFY(!dialog.ShowOpen());
    QCOMPARE(dialog.fileName(), u"/d/a.txt"_s);
    QVERIFY(dialog.ShowOpen());
    QCOMPARE(dialog.fileName(), u"/e/b.rtf"_s);
    QVERIFY(!dialog.ShowSave());
    QCOMPARE(dialog.fileName(), u"/e/b.rtf"_s);

    QCOMPARE(requests.size(), 4);
    const QStringList startedFrom = {requests[0].fileName, requests[1].fileName,
                                     requests[2].fileName, requests[3].fileName};
    QCOMPARE(startedFrom, (QStringList{u""_s, u"/d/a.txt"_s, u"/d/a.txt"_s, u"/e/b.rtf"_s}));
    QCOMPARE(requests[1].kind, FileDialogRequest::Kind::Open);
    QCOMPARE(requests[1].parent, &owner);
    QCOMPARE(requests[1].filter, (QList<FilterEntry>{{u"Text Files (*.TXT)"_s, u"*.TXT"_s}}));
}

// Qt's own dialog, as shown where the desktop offers none: what it lists under each entry, where
// it starts, and what it answers, also when the user picks an entry of "Files of type".
void tst_CommonDialog::systemDialog_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("picked"); // the entry the user picks, or -1
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("chosen"); // "" for none
    const QStringList text{u"Mixed.Txt"_s, u"UPPER.TXT"_s, u"lower.txt"_s};
    const QStringList all{u"Mixed.Txt"_s, u"UPPER.TXT"_s, u"b.rtf"_s, u"lower.txt"_s, u"noext"_s};
    QTest::newRow("open, accepted") << false << true << -1 << text << u"lower.txt"_s;
    QTest::newRow("save, accepted") << true << true << -1 << text << u"lower.txt"_s;
    QTest::newRow("open, cancelled") << false << false << -1 << text << QString();
    QTest::newRow("open, All Files picked: every file listed")
        << false << true << 1 << all << u"lower.txt"_s;
    QTest::newRow("save, All Files picked: the name stays as typed")
        << true << true << 1 << all << u"lower.txt"_s;
    // Qt gives the name the extension of the entry's first pattern: the one the filter names.
    QTest::newRow("save, Text Files picked anew: the name takes its extension")
        << true << true << 0 << text << u"lower.TXT"_s;
}

void tst_CommonDialog::systemDialog() {
    QFETCH(bool, save);
    QFETCH(bool, accept);
    QFETCH(int, picked);
    QFETCH(QStringList, listed);
    QFETCH(QString, chosen);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const char* name : {"lower.txt", "UPPER.TXT", "Mixed.Txt", "b.rtf", "noext"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QWidget owner;
    const FileDialogRequest request{
        save ? FileDialogRequest::Kind::Save : FileDialogRequest::Kind::Open, &owner,
        forms::parseFilter(u"Text Files (*.TXT)|*.TXT|All Files (*.*)|*.*"_s),
        folder.filePath(u"lower.txt"_s)};

    QStringList combo, shown;
    QString startName, startFolder, question, title;
    bool hadDialog = false;
    QTimer::singleShot(0, &owner, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        hadDialog = true;
        title = dialog->windowTitle();
        startFolder = dialog->directory().absolutePath();
        startName = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s)->text();
        auto* types = dialog->findChild<QComboBox*>(u"fileTypeCombo"_s);
        for (int i = 0; i < types->count(); ++i)
            combo.append(types->itemText(i));
        if (picked >= 0) { // as a click on the entry does
            types->setCurrentIndex(picked);
            emit types->activated(picked);
        }
        const auto* view = dialog->findChild<QListView*>(u"listView"_s);
        const auto listing = [&] {
            QStringList names;
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
                names.append(view->model()->index(row, 0, view->rootIndex()).data().toString());
            names.sort();
            return names;
        };
        // The listing fills in from a thread of its own: wait for what it must show. A wrong
        // listing never matches and shows in the comparison after the deadline; never stop
        // here, a dialog left open would hang the test.
        (void)QTest::qWaitFor([&] { return listing() == listed; }, deadlineMs(30000));
        shown = listing();
        if (!accept) {
            dialog->reject();
            return;
        }
        // The dialog itself asks nothing before a file is replaced (CommonDialog asks once it
        // has closed); a question it did ask would be answered Yes here, and the timer goes
        // with the dialog instead of firing in a later test.
        QTimer::singleShot(0, dialog, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                question = box->text();
                box->button(QMessageBox::Yes)->click();
            }
        });
        QTest::keyClick(dialog->findChild<QLineEdit*>(u"fileNameEdit"_s), Qt::Key_Return);
    });
    const std::optional<QString> answer = forms::systemFileChooser(request);

    QVERIFY(hadDialog);
    // Set on the dialog, not left to Qt's own: GTK's and the portal's show only what is set.
    QCOMPARE(title, save ? u"Save As"_s : u"Open"_s);
    QCOMPARE(combo, (QStringList{u"Text Files (*.TXT)"_s, u"All Files (*.*)"_s}));
    QCOMPARE(shown, listed);
    QCOMPARE(startFolder, folder.path());
    QCOMPARE(startName, u"lower.txt"_s);
    QCOMPARE(question, QString());
    if (chosen.isEmpty())
        QCOMPARE(answer, std::nullopt);
    else
        QCOMPARE(answer, std::optional<QString>(folder.filePath(chosen)));
}

// Choosing a file that exists in a save dialog asks one question before anything else happens;
// No shows the dialog again at that name. A new file, and an open, ask nothing.
void tst_CommonDialog::replaceQuestion_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("chosen");  // a name in the test's folder
    QTest::addColumn<QString>("worded");  // what the form's question gives, "" for the usual
    QTest::addColumn<QList<bool>>("yes"); // the answers to the questions in turn
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("chooserAsks"); // the chooser confirms a replacement itself
    const QString usual = u"old.txt already exists. Replace it?"_s;
    const QString formatted = u"old.txt has formatting \u2014 bold text \u2014 that NiMo does not "
                              u"keep. Replace it with plain text?"_s;
    QTest::newRow("new file: nothing asked")
        << true << u"new.txt"_s << QString() << QList<bool>{} << QStringList{} << true << false;
    QTest::newRow("existing file, Yes") << true << u"old.txt"_s << QString() << QList<bool>{true}
                                        << QStringList{usual} << true << false;
    QTest::newRow("existing file, No, then the dialog is cancelled")
        << true << u"old.txt"_s << QString() << QList<bool>{false} << QStringList{usual} << false
        << false;
    QTest::newRow("the form words the question")
        << true << u"old.txt"_s << formatted << QList<bool>{true} << QStringList{formatted} << true
        << false;
    QTest::newRow("open: nothing asked")
        << false << u"old.txt"_s << QString() << QList<bool>{} << QStringList{} << true << false;
    // The desktop portal's chooser asks before it lets a file be replaced: asked once is enough,
    // and only the formatting that would be lost is asked after it.
    QTest::newRow("the chooser asked: nothing more for a plain file")
        << true << u"old.txt"_s << QString() << QList<bool>{} << QStringList{} << true << true;
    QTest::newRow("the chooser asked: the formatting alone")
        << true << u"old.txt"_s << formatted << QList<bool>{true} << QStringList{formatted} << true
        << true;
    QTest::newRow("the chooser asked: No to the formatting, then the dialog is cancelled")
        << true << u"old.txt"_s << formatted << QList<bool>{false} << QStringList{formatted}
        << false << true;
    QTest::newRow("the chooser asked: a new file, nothing asked")
        << true << u"new.txt"_s << formatted << QList<bool>{} << QStringList{} << true << true;
}

void tst_CommonDialog::replaceQuestion() {
    QFETCH(bool, save);
    QFETCH(QString, chosen);
    QFETCH(QString, worded);
    QFETCH(QList<bool>, yes);
    QFETCH(QStringList, asked);
    QFETCH(bool, accepted);
    QFETCH(bool, chooserAsks);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile old(folder.filePath(u"old.txt"_s));
    QVERIFY(old.open(QIODevice::WriteOnly));
    const QString path = folder.filePath(chosen);
    QWidget owner;
    forms::CommonDialog dialog(&owner);
    QStringList startedFrom;
    // The first use picks the file; a second one, after a No, is cancelled.
    dialog.setChooser(
        [&](const FileDialogRequest& request) -> std::optional<QString> {
            startedFrom.append(request.fileName);
            if (startedFrom.size() > 1)
                return std::nullopt;
            return path;
        },
        chooserAsks);
    dialog.setReplaceQuestion([&](const QString& about) {
        return about == folder.filePath(u"old.txt"_s) ? worded : u"wrong path"_s;
    });
    QStringList questions;
    forms::setQuestionSink([&](const QString& question) {
        questions.append(question);
        return yes.takeFirst();
    });

    const bool result = save ? dialog.ShowSave() : dialog.ShowOpen();
    forms::setQuestionSink({});
    QCOMPARE(result, accepted);
    QCOMPARE(questions, asked);
    QCOMPARE(dialog.fileName(), accepted ? path : QString());
    QCOMPARE(startedFrom, accepted ? QStringList{u""_s} : (QStringList{u""_s, path}));
}

QTEST_MAIN(tst_CommonDialog)
#include "tst_common_dialog.moc"
