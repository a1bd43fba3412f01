#include "shapes.h"

#include <QPainter>
#include <algorithm>

namespace forms {

LineControl::LineControl(QWidget* parent, QLine line, QColor colour)
    : QWidget(parent)
    , m_line(line)
    , m_colour(colour) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Both end points inside, whichever way the line runs (QRect::normalized() would shrink a
    // rectangle given right to left by a pixel at each end).
    setGeometry(QRect(QPoint(std::min(line.x1(), line.x2()), std::min(line.y1(), line.y2())),
                      QPoint(std::max(line.x1(), line.x2()), std::max(line.y1(), line.y2()))));
}

void LineControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(m_colour, 0));
    // Through the middle of its pixels: scaled by 1.5, a line at an odd pixel starts half-way into
    // a device pixel, and drawn along the pixels' edge it fell outside the widget and vanished.
    painter.drawLine(QLineF(m_line.translated(-pos())).translated(0.5, 0.5));
}

ShapeControl::ShapeControl(QWidget* parent, QColor fill, QColor border)
    : QWidget(parent)
    , m_fill(fill)
    , m_border(border) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapeControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_fill);
    painter.setPen(QPen(m_border, 0));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace forms
