#pragma once

#include <QWidget>

namespace forms {

// The title bar a window draws itself where the desktop draws none, as Wayland compositors
// without server-side decorations do: the window's caption, and a press on it lets the user drag
// the window. It has no buttons, just as the window manager's title bar shows none on X11.
class CaptionStrip : public QWidget {
    Q_OBJECT
public:
    explicit CaptionStrip(QWidget* window);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// True when the program runs on Wayland and the compositor draws no frames (no server-side
// decorations offered): a window that asks for a title bar then has to draw its own. Qt's own
// frame there would show close, minimise and maximise buttons whatever the window asks for.
bool drawsOwnTitleBars();

} // namespace forms
