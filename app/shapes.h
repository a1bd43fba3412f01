// The two drawn controls: a line between two points and a filled rectangle.
#pragma once

#include <QColor>
#include <QLine>
#include <QWidget>

namespace forms {

// A one-pixel line. The widget covers the line's bounding box and lets clicks through, since a
// drawn line answers no events.
class LineControl : public QWidget {
    Q_OBJECT
public:
    LineControl(QWidget* parent, QLine line, QColor colour);
    QLine line() const { return m_line; }
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLine m_line; // in the parent's coordinates
    QColor m_colour;
};

// A rectangle with a one-pixel border; filled, so it hides what lies under it.
class ShapeControl : public QWidget {
    Q_OBJECT
public:
    ShapeControl(QWidget* parent, QColor fill, QColor border);
    QColor fill() const { return m_fill; }
    QColor border() const { return m_border; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_border;
};

} // namespace forms
