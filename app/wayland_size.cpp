#include "wayland_size.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace forms {

namespace {

// Qt would bound every size the compositor asks for by the window's maximum size, the
// compositor's orders too: the window has none, and puts itself back to its size instead when
// nothing obliges it to take another.
class SizeKeeper : public QObject {
public:
    SizeKeeper(QWidget* window, QSize size)
        : QObject(window)
        , m_size(size) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange) {
            auto* window = static_cast<QWidget*>(watched);
            const bool obliged =
                window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
            if (!obliged && window->size() != m_size)
                window->resize(m_size);
        }
        return false;
    }

private:
    QSize m_size;
};

} // namespace

bool onWayland() {
    // "wayland", or "wayland-egl" as it may be asked for by name.
    return QGuiApplication::platformName().startsWith(u"wayland");
}

void holdSize(QWidget* window, QSize size) {
    window->setMinimumSize(size);
    window->resize(size);
    new SizeKeeper(window, size);
}

} // namespace forms
