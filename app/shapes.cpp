#include "shapes.h"

#include <QPainter>

namespace forms {

LineControl::LineControl(QWidget* parent, QLine line, QColor colour)
    : QWidget(parent)
    , m_line(line)
    , m_colour(colour)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // QRect(p1, p2) includes both end points.
    setGeometry(QRect(line.p1(), line.p2()).normalized());
}

void LineControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(m_colour, 0));
    painter.drawLine(m_line.translated(-pos()));
}

ShapeControl::ShapeControl(QWidget* parent, QColor fill, QColor border)
    : QWidget(parent)
    , m_fill(fill)
    , m_border(border)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapeControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_fill);
    painter.setPen(QPen(m_border, 0));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace forms
