#include "form.h"

#include "caption_strip.h"
#include "click_label.h"
#include "shapes.h"
#include "text_view.h"
#include "wayland_size.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShortcut>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

namespace forms {

namespace {

QString qs(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QColor colour(Rgb rgb) {
    return QColor(rgb.red, rgb.green, rgb.blue);
}

QRect pixels(Place place) {
    return QRect(twipsToPixels(place.left), twipsToPixels(place.top), twipsToPixels(place.width),
                 twipsToPixels(place.height));
}

// "@" before a face name asks for that face's vertical-writing form. The face itself is looked up
// without it; when it is missing here, fontconfig picks the nearest one that is installed.
constexpr std::string_view verticalMark = "@";

bool isVertical(const std::optional<Font>& font) {
    return font && font->face.starts_with(verticalMark);
}

QFont qfont(const Font& desc) {
    std::string_view face = desc.face;
    if (face.starts_with(verticalMark))
        face.remove_prefix(verticalMark.size());
    QFont font{qs(face)};
    font.setPointSizeF(desc.points);
    font.setWeight(desc.weight >= 700 ? QFont::Bold : QFont::Normal);
    return font;
}

void setColours(QWidget& widget, const ControlSpec& desc, QPalette::ColorRole textRole,
                QPalette::ColorRole backgroundRole) {
    QPalette palette = widget.palette();
    if (desc.foreground)
        palette.setColor(textRole, colour(*desc.foreground));
    if (desc.background) {
        palette.setColor(backgroundRole, colour(*desc.background));
        widget.setAutoFillBackground(true);
    }
    widget.setPalette(palette);
}

Qt::WindowFlags flagsFor(Border border, bool showInTaskbar) {
    // A tool window stays out of the task bar.
    Qt::WindowFlags flags = showInTaskbar ? Qt::Window : Qt::Tool;
    switch (border) {
    case Border::FixedToolWindow:
        // A title bar and no buttons: the hints give no close, minimise or maximise.
        return flags | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    case Border::None:
        return flags | Qt::FramelessWindowHint;
    }
    return flags;
}

// A picture read by the format its name gives. Left to guess, Qt's image reader loads every
// image format plug-in to ask each whether it knows the file (a few milliseconds at start-up).
QPixmap picture(const QString& path) {
    if (!QFileInfo::exists(path))
        return {}; // the reader would complain of a device not open
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    if (const QImage image = reader.read(); !image.isNull())
        return QPixmap::fromImage(image);
    return QPixmap(path); // misnamed: let Qt find out what it is
}

// A screen reader meets a form as a window named by its caption, the blanks that place the
// caption in the title bar left out.
class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(Form* form)
        : QAccessibleWidget(form, QAccessible::Window) {}

    QString text(QAccessible::Text kind) const override {
        const QString text = QAccessibleWidget::text(kind);
        return kind == QAccessible::Name ? text.simplified() : text;
    }
};

QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
    if (className == QLatin1String(Form::staticMetaObject.className()))
        return new FormAccessible(static_cast<Form*>(object));
    return nullptr;
}

void fixSize(QWidget* window, QSize size) {
    if (onWayland())
        holdSize(window, size);
    else
        window->setFixedSize(size);
}

// The first form built, which the program shows at start.
QPointer<Form>& startUpForm() {
    static QPointer<Form> form;
    return form;
}

} // namespace

Form::Form(const FormSpec& desc)
    : QWidget(nullptr, flagsFor(desc.border, desc.showInTaskbar))
    , m_position(desc.position) {
    if (!startUpForm())
        startUpForm() = this;
    setObjectName(qs(desc.name));
    setCaption(qs(desc.caption));
    if (!desc.icon.empty())
        setWindowIcon(QIcon(picture(qs(desc.icon))));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colour(desc.background));
    setPalette(palette);
    setAutoFillBackground(true);
    const QSize client(twipsToPixels(desc.clientWidth), twipsToPixels(desc.clientHeight));
    if (desc.border == Border::FixedToolWindow && drawsOwnTitleBars()) {
        // No frame from Qt either, whose frame has buttons: a title bar of the form's own,
        // above a client area of the size the description gives.
        setWindowFlag(Qt::FramelessWindowHint);
        const int strip = twipsToPixels(captionStripHeight);
        (new CaptionStrip(this))->setGeometry(0, 0, client.width(), strip);
        m_client = new QWidget(this);
        m_client->setGeometry(QRect(QPoint(0, strip), client));
        fixSize(this, client.grownBy(QMargins(0, strip, 0, 0)));
    } else {
        fixSize(this, client);
    }
    // Tool windows are not counted for quitting; a form decides itself what closing means.
    setAttribute(Qt::WA_QuitOnClose, false);
    ClickLabel::installAccessibility();
    static const bool accessible = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(accessible);

    // Later siblings are drawn over earlier ones, so build from the bottom of the stack up.
    // (Reverse iterators, not std::views::reverse: clang 14 cannot compile that against
    // libstdc++ 12.)
    for (auto control = desc.controls.rbegin(); control != desc.controls.rend(); ++control)
        buildControl(*control);
    for (const MenuSpec& menu : desc.menus)
        buildMenu(menu);
    // F10 goes to the strip of menu labels, as to a menu bar.
    if (!m_strip.isEmpty()) {
        auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
        connect(f10, &QShortcut::activated, m_menuLabels.value(m_strip.first()),
                &ClickLabel::press);
    }
}

void Form::buildControl(const ControlSpec& desc) {
    QWidget* widget = nullptr;
    switch (desc.kind) {
    case Kind::Label: {
        auto* label = new ClickLabel(m_client);
        label->setText(qs(desc.caption));
        label->setAlignment((desc.align == Align::Centre ? Qt::AlignHCenter : Qt::AlignLeft) |
                            Qt::AlignTop);
        label->setWordWrap(desc.wordWrap);
        label->setVerticalWriting(isVertical(desc.font));
        setColours(*label, desc, QPalette::WindowText, QPalette::Window);
        if (desc.accessKey)
            label->addShortcut(QKeySequence(Qt::ALT | Qt::Key(QChar::toUpper(desc.accessKey))),
                               this);
        if (desc.isDefault) {
            label->addShortcut(QKeySequence(Qt::Key_Return), this);
            label->addShortcut(QKeySequence(Qt::Key_Enter), this);
        }
        if (desc.isCancel)
            label->addShortcut(QKeySequence(Qt::Key_Escape), this);
        // The window's button: it has the focus, and Space presses it too. Only by the keyboard,
        // so that a click on it leaves the focus alone.
        if (desc.isDefault || desc.isCancel) {
            label->setFocusPolicy(Qt::TabFocus);
            label->setFocus();
        }
        widget = label;
        break;
    }
    case Kind::TextBox: {
        auto* box = new TextView(m_client);
        box->setText(qs(desc.caption));
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box->setFrameShape(QFrame::NoFrame);
        setColours(*box, desc, QPalette::Text, QPalette::Base);
        widget = box;
        break;
    }
    case Kind::Line: {
        const QLine line(twipsToPixels(desc.place.left), twipsToPixels(desc.place.top),
                         twipsToPixels(desc.place.width), twipsToPixels(desc.place.height));
        widget = new LineControl(m_client, line,
                                 desc.foreground ? colour(*desc.foreground)
                                                 : palette().color(QPalette::WindowText));
        break;
    }
    case Kind::Shape:
        widget = new ShapeControl(
            m_client,
            desc.background ? colour(*desc.background) : palette().color(QPalette::Window),
            desc.border ? colour(*desc.border) : palette().color(QPalette::WindowText));
        break;
    case Kind::Image: {
        auto* image = new QLabel(m_client);
        image->setPixmap(picture(qs(desc.caption)));
        image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widget = image;
        break;
    }
    }
    widget->setObjectName(qs(desc.name));
    if (!desc.accessibleName.empty())
        widget->setAccessibleName(qs(desc.accessibleName));
    if (!desc.accessibleDescription.empty())
        widget->setAccessibleDescription(qs(desc.accessibleDescription));
    if (desc.font)
        widget->setFont(qfont(*desc.font));
    if (desc.kind != Kind::Line)
        widget->setGeometry(pixels(desc.place));
    m_named.insert(widget->objectName(), widget);
}

void Form::buildMenu(const MenuSpec& desc) {
    auto* menu = new QMenu(qs(desc.caption), this);
    menu->setObjectName(qs(desc.name));
    // A pop-up is named by its window title, which a menu never shows: a screen reader would
    // announce its items with no menu to them.
    menu->setAccessibleName(menu->title());
    m_named.insert(menu->objectName(), menu);
    for (const MenuItemSpec& item : desc.items) {
        QAction* action = menu->addAction(qs(item.caption));
        action->setObjectName(qs(item.name));
        m_named.insert(action->objectName(), action);
        if (!item.shortcut.empty()) {
            action->setShortcut(QKeySequence(qs(item.shortcut), QKeySequence::PortableText));
            // A hidden menu's shortcuts work only when a widget of the window carries the item.
            addAction(action);
        }
    }
    if (!desc.label.empty()) {
        auto* label = bind<ClickLabel>(desc.label);
        label->setOpensMenu(true);
        m_strip.append(menu);
        m_menuLabels.insert(menu, label);
        menu->installEventFilter(this);
    }
}

QString Form::caption() const {
    return windowTitle().replace(u"[*][*]"_s, u"[*]"_s);
}

void Form::setCaption(const QString& caption) {
    setWindowTitle(QString(caption).replace(u"[*]"_s, u"[*][*]"_s));
}

void Form::PopupMenu(QMenu* menu) {
    ClickLabel* label = m_menuLabels.value(menu);
    // A screen reader can press a label while a pop-up is open, and the press then runs inside
    // that pop-up's exec(). A second exec() there would leave the first waiting for good (a menu
    // ends only its latest loop): the open menu's own label leaves it open, another label of the
    // strip switches to its menu as Right does.
    if (m_open && m_open->isVisible()) {
        if (label && menu != m_open) {
            m_switchTo = label;
            m_open->close();
        }
        return;
    }
    const QScopedValueRollback open(m_open, QPointer<QMenu>(menu));
    if (!label || !label->pressedByKey()) {
        menu->exec(QCursor::pos());
    } else {
        // No pointer to open at: the menu drops from its label, as from a menu bar.
        if (!menu->actions().isEmpty())
            menu->setActiveAction(menu->actions().first());
        menu->exec(label->mapToGlobal(QPoint(0, label->height())));
    }
    // Left, Right or another label's press closed it: that menu opens once this Click has run
    // to its end.
    if (ClickLabel* next = std::exchange(m_switchTo, nullptr))
        QMetaObject::invokeMethod(next, &ClickLabel::press, Qt::QueuedConnection);
}

bool Form::menuKey(QMenu* menu, int key) {
    if (key != Qt::Key_Left && key != Qt::Key_Right)
        return false;
    const qsizetype count = m_strip.size();
    if (count < 2)
        return false;
    const qsizetype step = key == Qt::Key_Right ? 1 : count - 1;
    m_switchTo = m_menuLabels.value(m_strip.at((m_strip.indexOf(menu) + step) % count));
    menu->close();
    return true;
}

void Form::takeFocus() {
    if (QWidget* active = QApplication::activeWindow(); active && active != this)
        m_focusReturnsTo = active;
    activateWindow();
}

void Form::Unload() {
    const bool hadFocus = isActiveWindow();
    m_unloaded = true;
    close();
    deleteLater();
    if (hadFocus && m_focusReturnsTo && m_focusReturnsTo->isVisible())
        m_focusReturnsTo->activateWindow();
}

void Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_centred)
        return;
    m_centred = true;
    centreOnScreen();
    // The window manager's frame is known only once it has mapped the window, which it shows by
    // exposing it; centre the frame then.
    if (QWindow* window = windowHandle())
        window->installEventFilter(this);
}

bool Form::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        if (auto* menu = qobject_cast<QMenu*>(watched);
            menu && menuKey(menu, static_cast<QKeyEvent*>(event)->key()))
            return true;
    }
    if (event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        watched->removeEventFilter(this);
        centreOnScreen();
    }
    return QWidget::eventFilter(watched, event);
}

void Form::centreOnScreen() {
    const Form* startUp = startUpForm();
    const bool over = m_position == Position::OverStartUpForm && startUp && startUp != this;
    if (const std::optional<QPoint> origin =
            over ? startUp->centredClientOrigin() : centredClientOrigin())
        setGeometry(QRect(*origin, size()));
}

std::optional<QPoint> Form::centredClientOrigin() const {
    const QScreen* screen = this->screen();
    if (!screen)
        return std::nullopt;
    const QRect area = screen->availableGeometry();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize outer = size().grownBy(frame);
    // Placed by the platform's frame margins: move() would go by the frame that QWidget caches,
    // which was at times still a 1x1 placeholder on the first expose.
    return QPoint(area.x() + (area.width() - outer.width()) / 2 + frame.left(),
                  area.y() + (area.height() - outer.height()) / 2 + frame.top());
}

void End() {
    QApplication::exit(0);
}

} // namespace forms
