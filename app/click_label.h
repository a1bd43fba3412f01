#pragma once

#include <QKeySequence>
#include <QLabel>
#include <QList>

namespace forms {

// A label that raises Click: a press and a release of the left button inside it, a key that
// presses it, or an assistive tool's Press.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    // Captions are shown as typed: a path such as "<a>.txt" must not turn into markup.
    explicit ClickLabel(QWidget* parent = nullptr);

    QString caption() const { return text(); }
    void setCaption(const QString& caption);

    // Vertical writing, as a vertical face ("@" before a face name) draws Latin text: the line
    // runs down from the top, each glyph turned a quarter turn clockwise, starting at the left
    // edge. Fonts have no vertical forms here, so the label turns the text itself.
    bool verticalWriting() const { return m_vertical; }
    void setVerticalWriting(bool vertical);

    // Raises Click as a mouse click does, for a key or an assistive tool. While its handlers run,
    // pressedByKey() is true: there is no pointer position to go by.
    void press();
    bool pressedByKey() const { return m_pressedByKey; }

    // Keys that press the label from anywhere in `window`; screen readers are told them.
    void addShortcut(const QKeySequence& keys, QWidget* window);
    const QList<QKeySequence>& shortcuts() const { return m_shortcuts; }

    // The label opens a pop-up menu: screen readers call it a menu button.
    bool opensMenu() const { return m_opensMenu; }
    void setOpensMenu(bool opens) { m_opensMenu = opens; }

    // A label is a command to the user when something handles its Click.
    bool isPressable() const;

    // Screen readers see click labels through this interface; Form installs it.
    static void installAccessibility();

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QKeySequence> m_shortcuts;
    bool m_pressed = false;
    bool m_pressedByKey = false;
    bool m_vertical = false;
    bool m_opensMenu = false;
};

} // namespace forms
