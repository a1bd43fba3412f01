#include "click_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QStyle>

namespace forms {

namespace {

// What a screen reader sees of a click label: a button (a menu button when it opens a pop-up)
// with a Press action when it answers Click, static text otherwise; its caption through the
// text interface either way.
class ClickLabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ClickLabelAccessible(ClickLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    ClickLabel* label() const { return static_cast<ClickLabel*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::Role role() const override {
        if (label()->opensMenu())
            return QAccessible::ButtonMenu;
        return label()->isPressable() ? QAccessible::PushButton : QAccessible::StaticText;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = label()->opensMenu();
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        // Blanks that only lay out the caption (the About text pushes its credit onto a line of
        // its own with a run of them) mean nothing read out.
        if (kind == QAccessible::Name && text.isEmpty())
            text = label()->caption().simplified();
        return text;
    }

    QStringList actionNames() const override {
        return label()->isPressable() ? QStringList{pressAction()} : QStringList{};
    }

    // Runs the click from the event loop: the tool's call returns at once, and does not wait
    // while the pop-up menu or the dialog the click opens is up.
    void doAction(const QString& action) override {
        if (action != pressAction() || !label()->isPressable())
            return;
        QMetaObject::invokeMethod(label(), &ClickLabel::press, Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString& action) const override {
        QStringList keys;
        if (action == pressAction()) {
            for (const QKeySequence& sequence : label()->shortcuts())
                keys << sequence.toString(QKeySequence::NativeText);
        }
        return keys;
    }

    // The caption as it is shown; it cannot be selected.
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        return label()->caption().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(label()->caption().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }
};

QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
    if (className == QLatin1String(ClickLabel::staticMetaObject.className()))
        return new ClickLabelAccessible(static_cast<ClickLabel*>(object));
    return nullptr;
}

} // namespace

ClickLabel::ClickLabel(QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

void ClickLabel::setCaption(const QString& caption) {
    const QString old = text();
    setText(caption);
    // A screen reader reads a named label's caption as its text, and hears of changes to it.
    if (QAccessible::isActive() && old != caption) {
        QAccessibleTextUpdateEvent event(this, 0, old, caption);
        QAccessible::updateAccessibility(&event);
    }
}

void ClickLabel::press() {
    const QScopedValueRollback byKey(m_pressedByKey, true);
    emit clicked();
}

void ClickLabel::addShortcut(const QKeySequence& keys, QWidget* window) {
    auto* shortcut = new QShortcut(keys, window);
    connect(shortcut, &QShortcut::activated, this, &ClickLabel::press);
    m_shortcuts.append(keys);
}

bool ClickLabel::isPressable() const {
    return isSignalConnected(QMetaMethod::fromSignal(&ClickLabel::clicked));
}

void ClickLabel::installAccessibility() {
    static const bool installed = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(installed);
}

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

// With the focus, Space presses the label, as it presses a button.
void ClickLabel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier &&
        !event->isAutoRepeat()) {
        press();
        return;
    }
    QLabel::keyPressEvent(event);
}

void ClickLabel::setVerticalWriting(bool vertical) {
    m_vertical = vertical;
    update();
}

void ClickLabel::paintEvent(QPaintEvent* event) {
    if (!m_vertical) {
        QLabel::paintEvent(event);
        return;
    }
    // Turned a quarter clockwise, the label's height is the line's length and its width the
    // room across the line; the line sits at the bottom of that room, which is the left edge.
    QPainter painter(this);
    painter.translate(width(), 0);
    painter.rotate(90);
    const QRect turned(0, 0, height(), width());
    const Qt::Alignment along = alignment() & Qt::AlignHorizontal_Mask;
    style()->drawItemText(&painter, turned, int(along | Qt::AlignBottom), palette(), isEnabled(),
                          text(), foregroundRole());
}

} // namespace forms
