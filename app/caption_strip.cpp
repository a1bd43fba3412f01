/*
 * Decides whether a window must paint its own title bar, and provides the widget that paints it.
 * The decision comes from the globals the compositor announces; the strip follows its window
 * through an event filter and hands dragging to the window system.
 */
#include "caption_strip.h"

#include "wayland_size.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <string_view>
#include <wayland-client.h>

namespace forms {

namespace {

constexpr QColor stripColour{32, 32, 32};
constexpr QColor captionColour{224, 224, 224};

// Asks the compositor, on a connection of its own, whether it offers to draw window frames.
bool compositorDecorates() {
    wl_display* display = wl_display_connect(nullptr);
    // Counts as not offered, so on Wayland drawsOwnTitleBars() then returns true.
    if (!display)
        return false;
    bool offered = false;
    static constexpr wl_registry_listener listener{
        .global =
            [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
                if (std::string_view(interface) == "zxdg_decoration_manager_v1")
                    *static_cast<bool*>(data) = true;
            },
        .global_remove = [](void*, wl_registry*, uint32_t) {},
    };
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &offered);
    // The listener runs only while events are dispatched; this blocks until the globals have been
    // announced, so `offered` is settled before it is returned.
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return offered;
}

} // namespace

bool drawsOwnTitleBars() {
    // Worked out once per process; off Wayland, && skips the connection.
    static const bool own = onWayland() && !compositorDecorates();
    return own;
}

CaptionStrip::CaptionStrip(QWidget* window)
    : QWidget(window) {
    setObjectName(QStringLiteral("captionStrip"));
    window->installEventFilter(this);
}

bool CaptionStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::WindowTitleChange)
        update();
    // The base filter returns false, so the window still receives the event.
    return QWidget::eventFilter(watched, event);
}

void CaptionStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), stripColour);
    painter.setPen(captionColour);
    // Four pixels stay free at each side: a strip 200 wide leaves 192 for the caption.
    const QRect room = rect().adjusted(4, 0, -4, 0);
    // The caption as the title bar would show it, leading blanks and all; a long path loses
    // its middle.
    const QString caption =
        window()->windowHandle() ? window()->windowHandle()->title() : QString();
    painter.drawText(room, Qt::AlignCenter,
                     painter.fontMetrics().elidedText(caption, Qt::ElideMiddle, room.width()));
}

void CaptionStrip::mousePressEvent(QMouseEvent* event) {
    // The window handle is null until the native window exists.
    if (event->button() == Qt::LeftButton && window()->windowHandle())
        window()->windowHandle()->startSystemMove();
}

} // namespace forms
