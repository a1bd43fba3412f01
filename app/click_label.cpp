#include "click_label.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace forms {

ClickLabel::ClickLabel(QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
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
