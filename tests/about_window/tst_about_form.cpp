// The About window as it must look and behave: every expected value here is written out by hand
// (pixels at 96 dpi), never computed by the code under test.
#include "about_form.h"
#include "main_form.h"
#include "shapes.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A default-constructed QColor is invalid. In the tables it stands for transparent or not
// applicable, and controls() tells it from a real colour with isValid().
const QColor none;
const QColor black(0, 0, 0);
const QColor white(255, 255, 255);
const QColor navy(0, 0, 128);

// Unload() leaves the window object in existence until its deferred delete is delivered, so
// topLevelWidgets() can still list a window that is already closed. The isUnloaded() check keeps
// such a window out of the result.
QList<AboutForm*> aboutWindows() {
    QList<AboutForm*> found;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* about = qobject_cast<AboutForm*>(window); about && !about->isUnloaded())
            found << about;
    }
    return found;
}

// A click where a person would click: on whatever control is at that point of the window.
void clickAt(QWidget* window, QPoint point) {
    // childAt gives the topmost visible child at the point, or null over bare window, and mapFrom
    // turns the point into that child's own coordinates. The point (300, 197) lands on Label1,
    // whose corner is (232, 189), as (68, 8).
    QWidget* target = window->childAt(point);
    if (!target)
        target = window;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(window, point));
}

// Objects given to deleteLater otherwise live until control returns to the event loop, which does
// not happen in the middle of a test function. Asking for DeferredDelete by type delivers those
// events at once, for every receiver.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// its namesake, which then runs once per row. cleanup() runs after each of those runs, so each
// starts with no form loaded and must load what it needs. The tests up to verticalLogo() check
// geometry, properties and pixels; the later ones click through the main window and watch the
// About window load and unload.
class tst_AboutForm : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void window();
    void controls_data();
    void controls();
    void stacking();
    void picture();
    void coveredPicture_data();
    void coveredPicture();
    void verticalLogo();

    void opensOnce();
    void okUnloadsAndAboutLoadsAgain();
    void clicksElsewhereDoNothing_data();
    void clicksElsewhereDoNothing();
};

void tst_AboutForm::cleanup() {
    // aboutWindows() returns a list of its own, so unloading a window does not disturb the loop.
    for (AboutForm* about : aboutWindows())
        about->Unload();
    // instance() gives a form even when none has been loaded, as stacking() relies on. Without
    // this check, cleanup would load a main form just to unload it.
    if (forms::isLoaded<MainForm>())
        forms::instance<MainForm>().Unload();
    // Comes last so that the windows unloaded above are destroyed before the next test looks at
    // the top-level widgets.
    flushDeletes();
}

void tst_AboutForm::window() {
    AboutForm& about = forms::show<AboutForm>();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    QCOMPARE(about.objectName(), u"About"_s);
    QCOMPARE(about.windowTitle(), u"About This Program"_s);
    QCOMPARE(about.size(), QSize(385, 206));
    // Minimum and maximum equal to the size mean that the window cannot be resized.
    QCOMPARE(about.minimumSize(), QSize(385, 206));
    QCOMPARE(about.maximumSize(), QSize(385, 206));
    QCOMPARE(about.palette().color(QPalette::Window), white);
    QVERIFY(about.autoFillBackground());
    QCOMPARE(about.windowModality(), Qt::NonModal);

    const Qt::WindowFlags flags = about.windowFlags();
    // The window types share bits: Qt::Tool contains those of Popup and Dialog. The whole type
    // field is therefore masked out and compared, not tested as a single flag.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool); // kept out of the task bar
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QCOMPARE(about.frameGeometry(), about.geometry());

    // Centred on the screen (offscreen: 800 x 800).
    const QRect screen = about.screen()->availableGeometry();
    // QRect::center() rounds down in whole pixels. A screen of 800 x 800 at the origin has its
    // centre at (399, 399), which puts the top left corner of the 385 x 206 window at (207, 297).
    QCOMPARE(about.geometry().center(), screen.center());
}

// The rows go from the top of the stack down, the reverse of the list in stacking(). What a column
// means depends on the class: "text" is also a line's colour, "background" also a shape's fill.
// Columns that a class does not use hold fillers that controls() does not compare.
void tst_AboutForm::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QColor>("text");       // text or line colour
    QTest::addColumn<QColor>("background"); // fill; invalid: transparent
    QTest::addColumn<QColor>("border");     // shapes only
    QTest::addColumn<QString>("face");      // empty: the default font
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<bool>("wrapped");
    QTest::addColumn<bool>("vertical");

    // The run of 66 spaces and the trailing space belong to the caption, which is compared
    // character for character.
    const QString description = u"Online Text Editor Component for Vantorel"_s + QString(66, u' ') +
                                u"nimo.example.org 2026 "_s;
    const QColor darkGrey(64, 64, 64);

    // clang-format off
    QTest::newRow("Label4 description") << u"Label4"_s << u"forms::ClickLabel"_s
        << QRect(208, 24, 153, 73) << description << black << white << none
        << QString() << 0.0 << false << false << true << false;
    // This box covers columns 159 to 191 and Label2's covers 136 to 168, so they overlap in ten
    // columns. Label3 is higher in the stack and filled white, so it hides that strip of Label2.
    QTest::newRow("Label3 MO") << u"Label3"_s << u"forms::ClickLabel"_s
        << QRect(159, 20, 33, 65) << u"MO"_s << navy << white << none
        << u"Arial Unicode MS"_s << 14.25 << false << false << false << true;
    QTest::newRow("Label2 Ni") << u"Label2"_s << u"forms::ClickLabel"_s
        << QRect(136, 24, 33, 57) << u"Ni"_s << black << white << none
        << u"Times New Roman"_s << 14.25 << false << false << false << false;
    // Lines: their bounding boxes, both end points included.
    QTest::newRow("Line3 left of OK") << u"Line3"_s << u"forms::LineControl"_s
        << QRect(232, 176, 1, 57) << QString() << black << none << none
        << QString() << 0.0 << false << false << false << false;
    // 2840 twips is 189.33 px; the box runs on past the window's bottom edge (206).
    QTest::newRow("Label1 OK") << u"Label1"_s << u"forms::ClickLabel"_s
        << QRect(232, 189, 137, 33) << u"OK"_s << darkGrey << none << none
        << u"Arial"_s << 12.0 << true << true << false << false;
    QTest::newRow("Line4 above OK") << u"Line4"_s << u"forms::LineControl"_s
        << QRect(232, 176, 137, 1) << QString() << black << none << none
        << QString() << 0.0 << false << false << false << false;
    QTest::newRow("Line2 left edge") << u"Line2"_s << u"forms::LineControl"_s
        << QRect(0, 8, 1, 206) << QString() << black << none << none
        << QString() << 0.0 << false << false << false << false;
    QTest::newRow("Line1 right of OK") << u"Line1"_s << u"forms::LineControl"_s
        << QRect(367, 177, 1, 56) << QString() << black << none << none
        << QString() << 0.0 << false << false << false << false;
    // Rows 0 to 8. The last one is the black border, which coveredPicture() samples at (50, 8).
    QTest::newRow("Shape1 navy stripe") << u"Shape1"_s << u"forms::ShapeControl"_s
        << QRect(0, 0, 385, 9) << QString() << none << navy << black
        << QString() << 0.0 << false << false << false << false;
    // Rows -16 to 24, so row 25 is the first where the picture can show.
    QTest::newRow("Shape4 top cover") << u"Shape4"_s << u"forms::ShapeControl"_s
        << QRect(0, -16, 137, 41) << QString() << none << white << white
        << QString() << 0.0 << false << false << false << false;
    // Columns 96 to 120, which leaves column 95 as the picture's last visible one.
    QTest::newRow("Shape3 right cover") << u"Shape3"_s << u"forms::ShapeControl"_s
        << QRect(96, -8, 25, 153) << QString() << none << white << white
        << QString() << 0.0 << false << false << false << false;
    // Rows 112 to 128, which leaves row 111 as the picture's last visible one.
    QTest::newRow("Shape2 bottom cover") << u"Shape2"_s << u"forms::ShapeControl"_s
        << QRect(8, 112, 153, 17) << QString() << none << white << white
        << QString() << 0.0 << false << false << false << false;
    // The picture spans columns 8 to 117 and rows -24 to 117. The three white covers leave columns
    // 8 to 95 and rows 25 to 111, which are columns 0 to 87 and rows 49 to 135 of the picture
    // itself.
    QTest::newRow("Image1 picture") << u"Image1"_s << u"QLabel"_s
        << QRect(8, -24, 110, 142) << QString() << none << none << none
        << QString() << 0.0 << false << false << false << false;
    // clang-format on
}

void tst_AboutForm::controls() {
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QFETCH(QColor, border);
    QFETCH(QString, face);
    QFETCH(double, points);
    QFETCH(bool, bold);
    QFETCH(bool, centred);
    QFETCH(bool, wrapped);
    QFETCH(bool, vertical);

    AboutForm& about = forms::show<AboutForm>();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    auto* widget = about.findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->geometry(), geometry);
    // isVisible() is also true for a widget that others cover or that lies partly outside the
    // window. What really shows is checked by pixel in coveredPicture().
    QVERIFY(widget->isVisible());

    // ClickLabel is itself a QLabel, so it has to be tried before the plain QLabel branch at the
    // end, which would otherwise take the captions for pictures.
    if (auto* label = qobject_cast<forms::ClickLabel*>(widget)) {
        QCOMPARE(label->caption(), caption);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->palette().color(QPalette::WindowText), text);
        // A transparent label must not fill its background. Its palette's window colour then has
        // no effect and is not compared.
        QCOMPARE(label->autoFillBackground(), background.isValid());
        if (background.isValid())
            QCOMPARE(label->palette().color(QPalette::Window), background);
        QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask,
                 centred ? Qt::AlignHCenter : Qt::AlignLeft);
        QCOMPARE(label->wordWrap(), wrapped);
        QCOMPARE(label->verticalWriting(), vertical);

        const QFont font = label->font();
        // An empty face means that the label keeps the application's font, so the row's points and
        // bold values are not looked at.
        if (face.isEmpty()) {
            QCOMPARE(font, QApplication::font());
        } else {
            // The face asked for; what it resolves to depends on the fonts installed.
            QCOMPARE(font.family(), face);
            QCOMPARE(font.pointSizeF(), points);
            QCOMPARE(font.weight(), bold ? QFont::Bold : QFont::Normal);
        }
    } else if (auto* line = qobject_cast<forms::LineControl*>(widget)) {
        QCOMPARE(line->colour(), text);
    } else if (auto* shape = qobject_cast<forms::ShapeControl*>(widget)) {
        QCOMPARE(shape->fill(), background);
        QCOMPARE(shape->border(), border);
    } else if (auto* image = qobject_cast<QLabel*>(widget)) {
        QCOMPARE(image->pixmap().size(), QSize(110, 142));
    }
}

void tst_AboutForm::stacking() {
    // The form is not shown here, because the order of its children does not depend on it.
    AboutForm& about = forms::instance<AboutForm>();
    // Children are listed from the bottom of the stack up.
    QStringList order;
    // The whole list is compared, so an added child widget fails the test too, even one without an
    // object name. Children that are not widgets are skipped.
    for (QObject* child : about.children()) {
        if (child->isWidgetType())
            order << child->objectName();
    }
    QCOMPARE(order, (QStringList{u"Image1"_s, u"Shape2"_s, u"Shape3"_s, u"Shape4"_s, u"Shape1"_s,
                                 u"Line1"_s, u"Line2"_s, u"Line4"_s, u"Label1"_s, u"Line3"_s,
                                 u"Label2"_s, u"Label3"_s, u"Label4"_s}));
}

void tst_AboutForm::picture() {
    const QImage picture(u":/about/portrait.jpg"_s);
    QCOMPARE(picture.size(), QSize(110, 142));
    QFile file(u":/about/portrait.jpg"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(3), QByteArray("\xff\xd8\xff", 3)); // stored as JPEG
    // A photograph, not a flat colour: the face shows many shades.
    QSet<QRgb> shades;
    // Just the part that the covers leave visible: 88 columns by 87 rows, 7656 pixels, of which
    // more than 1000 must differ in colour.
    for (int y = 49; y <= 135; ++y) {
        for (int x = 0; x <= 87; ++x)
            shades.insert(picture.pixel(x, y));
    }
    QVERIFY2(shades.size() > 1000, qPrintable(QString::number(shades.size())));
}

// The picture's corner is at (8, -24), so a window point maps to the picture by taking 8 from x
// and adding 24 to y: (50, 111) shows (42, 135). The points sit on both sides of each cover's
// edge, so a cover that is off by one pixel fails a row.
void tst_AboutForm::coveredPicture_data() {
    // A point of the window, and the point of the picture that must show there, or none where
    // something covers the picture.
    QTest::addColumn<QPoint>("window");
    QTest::addColumn<QPoint>("picture"); // (-1, -1): not the picture
    QTest::addColumn<QColor>("colour");  // what shows instead

    const QPoint covered(-1, -1);
    QTest::newRow("first row that shows") << QPoint(8, 25) << QPoint(0, 49) << none;
    QTest::newRow("last row that shows") << QPoint(50, 111) << QPoint(42, 135) << none;
    QTest::newRow("last column that shows") << QPoint(95, 60) << QPoint(87, 84) << none;
    QTest::newRow("middle") << QPoint(52, 68) << QPoint(44, 92) << none;
    QTest::newRow("under the top cover") << QPoint(50, 24) << covered << white;
    QTest::newRow("under the right cover") << QPoint(96, 60) << covered << white;
    // Column 117 is the picture's last one (8 + 109), and row 117 in the bottom cover's last row
    // below is its last one (-24 + 141).
    QTest::newRow("right cover, last column") << QPoint(117, 60) << covered << white;
    QTest::newRow("under the bottom cover") << QPoint(50, 112) << covered << white;
    QTest::newRow("bottom cover, last row") << QPoint(50, 117) << covered << white;
    // Both Shape4 and Shape1 cover this point. Navy shows just because Shape1 is higher in the
    // stack.
    QTest::newRow("navy stripe over the cover") << QPoint(50, 4) << covered << navy;
    QTest::newRow("stripe border") << QPoint(50, 8) << covered << black;
    QTest::newRow("left of the picture: the left line") << QPoint(0, 60) << covered << black;
}

void tst_AboutForm::coveredPicture() {
    QFETCH(QPoint, window);
    QFETCH(QPoint, picture);
    QFETCH(QColor, colour);

    AboutForm& about = forms::show<AboutForm>();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // grab() renders the window with its children into device pixels. Window points can index the
    // image directly as long as the device pixel ratio is 1.
    const QImage shown = about.grab().toImage();
    const QColor got = shown.pixelColor(window);
    // A picture pixel must match the resource exactly, so the label has to draw it unscaled and
    // unblended.
    if (picture.x() >= 0)
        QCOMPARE(got, QImage(u":/about/portrait.jpg"_s).pixelColor(picture));
    else
        QCOMPARE(got, colour);
}

void tst_AboutForm::verticalLogo() {
    AboutForm& about = forms::show<AboutForm>();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    const QImage shown = about.grab().toImage();

    // "MO" in navy inside its label (159, 20, 33 x 65), turned a quarter: taller than wide.
    QRect ink;
    for (int y = 20; y < 85; ++y) {
        for (int x = 159; x < 192; ++x) {
            const QColor c = shown.pixelColor(x, y);
            // Navy has 128 more blue than red or green, while black, white and greys have no
            // difference. An edge pixel blended with white keeps its share of the 128, so the
            // threshold of 60 counts pixels that are about half ink or more.
            if (c.blue() > c.red() + 60 && c.blue() > c.green() + 60)
                ink |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY(!ink.isEmpty());
    // Upright, the two letters side by side would be wider than tall. The margin of 5 keeps a
    // nearly square result from passing.
    QVERIFY2(ink.height() > ink.width() + 5,
             qPrintable(u"%1x%2"_s.arg(ink.width()).arg(ink.height())));
    // The column starts at the label's top left, beside "Ni".
    QVERIFY2(ink.left() < 165 && ink.top() < 30,
             qPrintable(u"%1,%2"_s.arg(ink.left()).arg(ink.top())));
}

void tst_AboutForm::opensOnce() {
    MainForm& main = forms::show<MainForm>();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Showing the main window must not load the About window by itself, or the click below would
    // prove nothing.
    QVERIFY(!forms::isLoaded<AboutForm>());

    QTest::mouseClick(main.Label3, Qt::LeftButton);
    QCOMPARE(aboutWindows().size(), 1);
    AboutForm* first = aboutWindows().constFirst();
    QVERIFY(QTest::qWaitForWindowExposed(first));

    // A second click while it is open: still the same single window.
    QTest::mouseClick(main.Label3, Qt::LeftButton);
    // Compares pointers, so closing the window and opening another in its place would fail as
    // well.
    QCOMPARE(aboutWindows(), QList<AboutForm*>{first});
    QVERIFY(first->isVisible());
    // The main window stays usable beside it.
    QVERIFY(main.isVisible());
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_AboutForm::okUnloadsAndAboutLoadsAgain() {
    MainForm& main = forms::show<MainForm>();
    QTest::mouseClick(main.Label3, Qt::LeftButton);
    // QPointer turns null when the object is destroyed, which is how the deletion is observed
    // below.
    QPointer<AboutForm> first = aboutWindows().constFirst();
    QVERIFY(QTest::qWaitForWindowExposed(first));

    // The middle of the part of "OK" that shows: its box runs past the window's bottom edge.
    clickAt(first, QPoint(300, 197));
    // Unloading takes effect in two steps: the form counts as unloaded and is hidden at once, but
    // the object goes with its deferred delete. Visibility must be checked before flushDeletes(),
    // since afterwards there is no object to ask.
    QVERIFY(!forms::isLoaded<AboutForm>());
    QVERIFY(!first->isVisible());
    flushDeletes();
    QVERIFY(first.isNull());
    QVERIFY(aboutWindows().isEmpty());
    QVERIFY(main.isVisible());

    QTest::mouseClick(main.Label3, Qt::LeftButton);
    QCOMPARE(aboutWindows().size(), 1);
    AboutForm* second = aboutWindows().constFirst();
    QVERIFY(QTest::qWaitForWindowExposed(second));
    // Built anew from its description.
    QCOMPARE(second->findChild<QLabel*>(u"Label1"_s)->text(), u"OK"_s);
    QCOMPARE(second->size(), QSize(385, 206));
}

// The visible part of "OK" is columns 232 to 368 and rows 189 to 205, and these points all lie
// outside it. (200, 150) is on no control, so clickAt() sends that click to the window itself.
void tst_AboutForm::clicksElsewhereDoNothing_data() {
    QTest::addColumn<QPoint>("point");
    QTest::newRow("navy stripe") << QPoint(200, 4);
    QTest::newRow("picture") << QPoint(50, 60);
    QTest::newRow("cover over the picture") << QPoint(50, 115);
    QTest::newRow("Ni") << QPoint(145, 35);
    QTest::newRow("MO") << QPoint(170, 40);
    QTest::newRow("description") << QPoint(280, 50);
    QTest::newRow("blank window") << QPoint(200, 150);
    QTest::newRow("line above OK") << QPoint(300, 176);
    QTest::newRow("left of the OK frame") << QPoint(220, 197);
    QTest::newRow("left edge line") << QPoint(0, 100);
}

void tst_AboutForm::clicksElsewhereDoNothing() {
    QFETCH(QPoint, point);
    MainForm& main = forms::show<MainForm>();
    QTest::mouseClick(main.Label3, Qt::LeftButton);
    QCOMPARE(aboutWindows().size(), 1);
    AboutForm* about = aboutWindows().constFirst();
    QVERIFY(QTest::qWaitForWindowExposed(about));

    clickAt(about, point);
    // Had the click unloaded the window, this would finish the job. The list is compared first and
    // a mismatch ends the test, so a destroyed window is not used afterwards.
    flushDeletes();
    QCOMPARE(aboutWindows(), QList<AboutForm*>{about});
    QVERIFY(about->isVisible());
    QVERIFY(forms::isLoaded<AboutForm>());
    // The click must not have reached the main window's text either.
    QCOMPARE(main.Text1->text(), QString());
}

QTEST_MAIN(tst_AboutForm)
#include "tst_about_form.moc"
