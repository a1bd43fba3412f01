// A message shows its prompt as it is: prompts carry file names, and a name is never markup.
#include "message_box.h"

#include <QLabel>
#include <QMessageBox>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Opens a real message box for each prompt and, from a timer callback running while it is modal,
// copies out its title, label text and format, then closes it so the comparisons can run.
class tst_MessageBox : public QObject {
    Q_OBJECT
private slots:
    void promptShownAsItIs_data();
    void promptShownAsItIs();
};

void tst_MessageBox::promptShownAsItIs_data() {
    QTest::addColumn<QString>("prompt");
    QTest::newRow("a tag in the first line") << u"/tmp/<b>bold</b>.txt: No such file"_s;
    // Read as rich text, this would appear as a<b.txt, a different file name.
    QTest::newRow("an entity in the first line") << u"/tmp/a&lt;b.txt: Permission denied"_s;
}

void tst_MessageBox::promptShownAsItIs() {
    QFETCH(QString, prompt);
    QWidget owner;
    owner.show();

    QString title, shown;
    // Starts at a value other than the expected one, so the last comparison fails if the label was
    // not read.
    Qt::TextFormat format = Qt::AutoText;
    // Must be queued before MsgBox, whose modal event loop is what fires it.
    QTimer::singleShot(0, &owner, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->windowTitle();
        const auto* label = box->findChild<QLabel*>(u"qt_msgbox_label"_s);
        shown = label->text();
        format = label->textFormat();
        box->accept();
    });
    forms::MsgBox(&owner, prompt);

    QCOMPARE(title, u"tst_message_box"_s);
    QCOMPARE(shown, prompt);
    QCOMPARE(format, Qt::PlainText);
}

QTEST_MAIN(tst_MessageBox)
#include "tst_message_box.moc"
