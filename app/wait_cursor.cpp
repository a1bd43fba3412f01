/*
 * Shows the wait cursor across the application for as long as the object lives.
 */
#include "wait_cursor.h"

#include <QGuiApplication>
#include <QWidget>

namespace forms {

WaitCursor::WaitCursor(QWidget* window) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // repaint() paints at once; update() would wait for the event loop.
    if (window && window->isVisible())
        window->repaint();
}

WaitCursor::~WaitCursor() {
    QGuiApplication::restoreOverrideCursor();
}

} // namespace forms
