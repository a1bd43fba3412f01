#pragma once

#include <QSize>

class QWidget;

namespace forms {

// True when the program's windows are Wayland surfaces.
bool onWayland();

// A window of one size on Wayland. A compositor may insist on another size (maximised, full
// screen), and a window that then keeps its own is a protocol error that ends the program. So the
// window takes the size it is given there, its controls staying where they are with the window's
// background around them, and goes back to `size` when released. Any other size the compositor
// offers (a resize, a tiled layout) is only a hint, and the window keeps `size`.
void holdSize(QWidget* window, QSize size);

} // namespace forms
