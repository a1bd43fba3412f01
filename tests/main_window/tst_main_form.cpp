// The main window as it must look: every value here is written out by hand, never computed by
// the code under test.
#include "main_form.h"
#include "shapes.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Drives the real main window and compares what it finds with literal values: frame, controls,
// fonts, stacking, menus, start values, keys and unit rounding. QtTest calls init() before and
// cleanup() after each test function, and around each row of a data-driven one, so every row
// fetches and shows the form again. A function ending in _data fills the table that its namesake
// reads with QFETCH by column name. The form pointer is the only state the tests share. Most tests
// just read the window, while pressWhileAMenuIsOpen() queues its steps to run inside the event
// loop of an open menu.
class tst_MainForm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void window();
    void controls_data();
    void controls();
    void labelFonts_data();
    void labelFonts();
    void stacking();
    void menus_data();
    void menus();
    void startState();
    void altLettersTypeNothing_data();
    void altLettersTypeNothing();
    void pressWhileAMenuIsOpen();
    void twipsRounding_data();
    void twipsRounding();

private:
    // Borrowed from forms::instance(), not owned: usable only between init() and cleanup().
    MainForm* form = nullptr;
};

void tst_MainForm::init() {
    form = &forms::instance<MainForm>();
    form->show();
    // A failure in init() makes QtTest skip the test function, so no check of visibility or focus
    // runs against a window that never reached the screen.
    QVERIFY(QTest::qWaitForWindowExposed(form));
}

void tst_MainForm::cleanup() {
    form->Unload();
    // Outside a running event loop, objects passed to deleteLater() stay pending. Delivering those
    // events here, for all receivers, finishes the deletions before the next init() asks for the
    // form.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    form = nullptr;
}

void tst_MainForm::window() {
    QCOMPARE(form->windowTitle(), u"  NiMO"_s);
    QCOMPARE(form->objectName(), u"Main"_s);
    QCOMPARE(form->size(), QSize(385, 225));
    // Minimum and maximum both equal the size, which is what keeps the user from resizing the
    // window.
    QCOMPARE(form->minimumSize(), QSize(385, 225));
    QCOMPARE(form->maximumSize(), QSize(385, 225));
    QCOMPARE(form->palette().color(QPalette::Window), QColor(64, 64, 64));
    QVERIFY(form->autoFillBackground());

    const Qt::WindowFlags flags = form->windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window); // in the task bar, unlike a tool window
    // CustomizeWindowHint drops the default title bar hints, so only those set explicitly count: a
    // title, with no buttons and no system menu.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));

    // A pixmap-based icon is not scaled up, so getting 32 by 32 back shows that it holds an image
    // at least that large. A missing icon would give a null image and fail on the size.
    const QImage icon = form->windowIcon().pixmap(32, 32).toImage();
    QCOMPARE(icon.size(), QSize(32, 32));
    QCOMPARE(icon.pixelColor(0, 0).alpha(), 0); // transparent ground
}

void tst_MainForm::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QColor>("text");       // invalid: not checked
    QTest::addColumn<QColor>("background"); // invalid: transparent

    // A default QColor is invalid. For labels, controls() takes that as "not checked" for the text
    // and "must not fill" for the background; a TextView row needs two valid colours, as it
    // compares both unconditionally.
    const QColor none;
    const QColor light(224, 224, 224);
    QTest::newRow("Label1") << u"Label1"_s << u"forms::ClickLabel"_s << QRect(8, 0, 25, 17)
                            << u"File"_s << light << none;
    QTest::newRow("Label2") << u"Label2"_s << u"forms::ClickLabel"_s << QRect(48, 0, 25, 17)
                            << u"Edit"_s << light << none;
    QTest::newRow("Label3") << u"Label3"_s << u"forms::ClickLabel"_s << QRect(88, 0, 41, 17)
                            << u"About"_s << light << none;
    // Filled with the same grey that window() expects of the form, so the label's area blends in
    // while still covering what lies beneath it.
    QTest::newRow("Status") << u"Status"_s << u"forms::ClickLabel"_s << QRect(224, 0, 57, 17)
                            << QString() << none << QColor(64, 64, 64);
    QTest::newRow("Filename") << u"Filename"_s << u"forms::ClickLabel"_s << QRect(296, 0, 57, 17)
                              << QString() << none << QColor(64, 64, 64);
    // 0..5760 twips across, one pixel high at 240 twips.
    QTest::newRow("Line1") << u"Line1"_s << u"forms::LineControl"_s << QRect(0, 16, 385, 1)
                           << QString() << none << none;
    // 250 twips is 16.67 px: rounded to 17, leaving the rule above it visible.
    QTest::newRow("Text1") << u"Text1"_s << u"forms::TextView"_s << QRect(0, 17, 385, 208)
                           << QString() << QColor(128, 128, 128) << QColor(255, 255, 255);
}

void tst_MainForm::controls() {
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(QColor, text);
    QFETCH(QColor, background);

    auto* widget = form->findChild<QWidget*>(name);
    QVERIFY(widget);
    // className() gives the exact class with its namespace, so a plain QLabel fails here even
    // though the qobject_cast below would accept it.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->geometry(), geometry);
    QVERIFY(widget->isVisible());

    // The extra checks are chosen by the widget's type, not by the row. The columns that a type
    // does not use, such as the colours for a line, are ignored.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        QCOMPARE(label->text(), caption);
        // Under Qt's default, AutoText, a caption that looks like markup would be drawn as rich
        // text instead of literally.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        if (text.isValid())
            QCOMPARE(label->palette().color(QPalette::WindowText), text);
        // The fill must match the row both ways: a label without a background colour has to let
        // the form show through.
        QCOMPARE(label->autoFillBackground(), background.isValid());
        if (background.isValid())
            QCOMPARE(label->palette().color(QPalette::Window), background);
    } else if (auto* box = qobject_cast<forms::TextView*>(widget)) {
        QCOMPARE(box->text(), caption);
        QCOMPARE(box->palette().color(QPalette::Text), text);
        QCOMPARE(box->palette().color(QPalette::Base), background);
        QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(box->frameShape(), QFrame::NoFrame);
        // Editable: it takes typed text and input methods.
        QVERIFY(box->testAttribute(Qt::WA_InputMethodEnabled));
    } else if (auto* line = qobject_cast<forms::LineControl*>(widget)) {
        QCOMPARE(line->colour(), QColor(0, 0, 255));
    }
}

void tst_MainForm::labelFonts_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("File") << u"Label1"_s;
    QTest::newRow("Edit") << u"Label2"_s;
    QTest::newRow("About") << u"Label3"_s;
}

void tst_MainForm::labelFonts() {
    QFETCH(QString, name);
    const QFont font = form->findChild<QLabel*>(name)->font();
    // Arial resolves to a metric-compatible face; check what was asked for and its size.
    QCOMPARE(font.family(), u"Arial"_s);
    QCOMPARE(font.pointSizeF(), 9.75);
    QCOMPARE(font.weight(), QFont::Normal);
    // QFontInfo describes the font really in use, QFont the one requested. At 96 dots per inch,
    // 9.75 points are 9.75 * 96 / 72 = 13 pixels.
    QCOMPARE(QFontInfo(font).pixelSize(), 13);
}

void tst_MainForm::stacking() {
    // Children are listed from the bottom of the stack up.
    QStringList order;
    for (QObject* child : form->children()) {
        // Menus are widget children too, but they open as windows of their own and take no part in
        // the stacking. Children that are not widgets are dropped as well.
        if (child->isWidgetType() && !qobject_cast<QMenu*>(child))
            order << child->objectName();
    }
    // The order matters where controls overlap. The labels cover rows 0 to 16 and Line1 is row 16,
    // so the line is drawn over the filled Status and Filename, which would hide it if they were
    // above it.
    QCOMPARE(order, (QStringList{u"Status"_s, u"Filename"_s, u"Label1"_s, u"Line1"_s, u"Label2"_s,
                                 u"Label3"_s, u"Text1"_s}));
}

void tst_MainForm::menus_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("caption");
    // The three lists run in parallel: entry i of each describes the menu's action i, and an empty
    // string means no shortcut.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("shortcuts");
    // New and Exit throw unsaved text away without asking: no shortcut reaches them.
    QTest::newRow("File") << u"mnuFile"_s << u"File"_s
                          << QStringList{u"mnuFileNew"_s, u"mnuFileOpen"_s, u"mnuFileSave"_s,
                                         u"mnuSaveAs"_s, u"mnuFileExit"_s}
                          << QStringList{u"New"_s, u"Open"_s, u"Save"_s, u"Save As"_s, u"Exit"_s}
                          << QStringList{u""_s, u"Ctrl+O"_s, u"Ctrl+S"_s, u"Ctrl+Shift+S"_s, u""_s};
    QTest::newRow("Edit") << u"mnuEdit"_s << u"Edit"_s
                          << QStringList{u"mnuEditCut"_s, u"mnuEditCopy"_s, u"mnuEditPaste"_s,
                                         u"mnuEditDelete"_s}
                          << QStringList{u"Cut"_s, u"Copy"_s, u"Paste"_s, u"Delete"_s}
                          << QStringList{u""_s, u""_s, u""_s, u""_s};
}

void tst_MainForm::menus() {
    QFETCH(QString, menu);
    QFETCH(QString, caption);
    QFETCH(QStringList, names);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, shortcuts);

    auto* popup = form->findChild<QMenu*>(menu);
    QVERIFY(popup);
    QCOMPARE(popup->title(), caption);
    QVERIFY(!popup->isVisible());
    // Collected first and compared as whole lists, so an extra, missing or reordered action fails
    // as well as a wrong one.
    QStringList gotNames, gotCaptions, gotShortcuts;
    for (QAction* action : popup->actions()) {
        gotNames << action->objectName();
        gotCaptions << action->text();
        // PortableText is the same on every platform and in every language; the native form could
        // spell "Ctrl" differently.
        gotShortcuts << action->shortcut().toString(QKeySequence::PortableText);
        QVERIFY(!action->isSeparator());
        QVERIFY(!action->isCheckable());
        QVERIFY(action->isEnabled());
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotCaptions, captions);
    QCOMPARE(gotShortcuts, shortcuts);
    // The menus open from labels, so no menu bar may take up room in the window.
    QVERIFY(form->findChildren<QMenuBar*>().isEmpty());
}

void tst_MainForm::startState() {
    QCOMPARE(form->Text1->text(), QString());
    QCOMPARE(richtext::toString(form->RichTextBox1.text()), std::u16string());
    QCOMPARE(form->Status->caption(), QString());
    QCOMPARE(form->Filename->caption(), QString());
    // With the focus here from the start, the user can type without clicking first.
    QCOMPARE(QApplication::focusWidget(), form->Text1);
}

void tst_MainForm::altLettersTypeNothing_data() {
    // As a char, the key makes keyClick() send that character as the event's text whatever the
    // modifiers are. The text area therefore has to look at the modifiers to leave it out.
    QTest::addColumn<char>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("typed");
    QTest::newRow("Alt and a letter that means nothing")
        << 'q' << Qt::KeyboardModifiers(Qt::AltModifier) << u""_s;
    QTest::newRow("Alt, Shift and a letter")
        << 'Z' << (Qt::AltModifier | Qt::ShiftModifier) << u""_s;
    QTest::newRow("Alt and a digit") << '1' << Qt::KeyboardModifiers(Qt::AltModifier) << u""_s;
    // Some keyboards send AltGr as Ctrl+Alt: those characters are text.
    QTest::newRow("Ctrl+Alt stands in for AltGr")
        << 'q' << (Qt::ControlModifier | Qt::AltModifier) << u"q"_s;
    // The control case: it shows that keys do reach the text area, so the empty results above come
    // from Alt.
    QTest::newRow("a letter alone") << 'q' << Qt::KeyboardModifiers() << u"q"_s;
}

void tst_MainForm::altLettersTypeNothing() {
    QFETCH(char, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, typed);
    QTest::keyClick(form->Text1, key, modifiers);
    QCOMPARE(form->Text1->text(), typed);
}

namespace {

// As a screen reader presses a label: the click is queued, and runs from the event loop.
void accessiblePress(QWidget* label) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
    // On failure, QVERIFY returns from this helper only: the test is marked as failed, but the
    // calling step goes on.
    QVERIFY(accessible && accessible->actionInterface());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

} // namespace

void tst_MainForm::pressWhileAMenuIsOpen() {
    // Given the File menu open from its label,
    QThread* const thread = QThread::currentThread();
    // loopLevel() counts the event loops nested in the thread. The level with just File open is
    // the baseline for the later ones: a menu nested in another would show a higher level.
    int fileLevel = 0;
    int levelAfterFileAgain = 0;
    bool fileOpenAfterFileAgain = false;
    QList<bool> openWithEdit; // File's and Edit's visibility while Edit is open
    int editLevel = 0;
    // When a screen reader presses File again, then Edit,
    QTimer::singleShot(0, form, [&] {
        fileLevel = thread->loopLevel();
        accessiblePress(form->Label1);
        // Posted after the press, so it runs once the press has.
        QMetaObject::invokeMethod(
            form,
            [&] {
                levelAfterFileAgain = thread->loopLevel();
                fileOpenAfterFileAgain = form->mnuFile->isVisible();
                accessiblePress(form->Label2);
            },
            Qt::QueuedConnection);
    });
    // aboutToShow comes before the menu is visible. The queued connection puts the check off until
    // the event loop runs again, when Edit is up and File should be gone.
    connect(
        form->mnuEdit, &QMenu::aboutToShow, form,
        [&] {
            openWithEdit = {form->mnuFile->isVisible(), form->mnuEdit->isVisible()};
            editLevel = thread->loopLevel();
            form->mnuEdit->close();
            form->mnuFile->close();
            // A pop-up's exec() nested in another never ends by itself: end every loop, so that
            // the fault fails the test instead of hanging it.
            if (editLevel > fileLevel || levelAfterFileAgain > fileLevel)
                QCoreApplication::exit();
        },
        Qt::QueuedConnection);
    // Sets everything off. The steps prepared above run from the event loop: File is pressed
    // again, then Edit, and then the check closes both menus.
    form->Label1->press();
    QVERIFY(QTest::qWaitFor([&] { return !openWithEdit.isEmpty(); }));
    // then File stays the one pop-up open, and Edit takes its place: one pop-up at a time, each
    // with a loop that ends when it closes.
    QCOMPARE(levelAfterFileAgain, fileLevel);
    QVERIFY(fileOpenAfterFileAgain);
    QCOMPARE(openWithEdit, QList<bool>({false, true}));
    // An equal level means that File's loop had ended before Edit's began, instead of waiting
    // underneath it.
    QCOMPARE(editLevel, fileLevel);
    QVERIFY(QTest::qWaitFor([&] { return !form->mnuEdit->isVisible(); }));
}

// The rows take 15 twips to a pixel (5775 / 15 = 385). Half a pixel is 7.5 twips, so a whole
// number of twips never falls exactly on a tie.
void tst_MainForm::twipsRounding_data() {
    QTest::addColumn<int>("twips");
    QTest::addColumn<int>("pixels");
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("exact") << 5775 << 385;
    QTest::newRow("two thirds rounds up") << 250 << 17;
    // 3125 / 15 = 208.33, rounded down. With the 17 of the row above it makes 225, the window's
    // height.
    QTest::newRow("one third rounds down") << 3125 << 208;
    QTest::newRow("under half a pixel") << 7 << 0;
    QTest::newRow("over half a pixel") << 8 << 1;
    QTest::newRow("negative exact") << -240 << -16;
    QTest::newRow("negative under half") << -7 << 0;
    // Rounding goes to the nearest pixel on both sides of zero: -8 / 15 = -0.53 gives -1. Adding 7
    // and dividing as integers would give (-8 + 7) / 15 = 0.
    QTest::newRow("negative over half") << -8 << -1;
}

void tst_MainForm::twipsRounding() {
    QFETCH(int, twips);
    QFETCH(int, pixels);
    QCOMPARE(forms::twipsToPixels(twips), pixels);
}

QTEST_MAIN(tst_MainForm)
#include "tst_main_form.moc"
