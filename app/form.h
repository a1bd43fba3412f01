#pragma once

#include "form_description.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>

class QAction;
class QMenu;

namespace forms {

class ClickLabel;

// A window built from its description. A form class derives from it, binds its controls to
// typed members once, and holds the handlers.
class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(const FormSpec& desc);

    // Shown as given. QWidget would read "[*]", as in a file name, as the place of its modified
    // mark and leave it out; "[*][*]" shows one.
    QString caption() const;
    void setCaption(const QString& caption);

    // Opens the items of a hidden menu at the mouse pointer and waits until one is chosen or
    // the pop-up is dismissed; choosing an item raises its Click before this returns. A menu
    // opened by a key from its label drops from that label instead, its first item ready, and
    // Left or Right closes it and opens the menu beside it in the strip.
    void PopupMenu(QMenu* menu);

    // Gives the window the keyboard focus; the window that had it gets it back on Unload.
    void takeFocus();

    // Closes the window and releases the form; showing the form later builds it anew.
    void Unload();
    bool isUnloaded() const { return m_unloaded; }

protected:
    // The control or menu of that name; a name missing from the description is a programming
    // error and stops the program.
    template <class T> T* bind(std::string_view name) const {
        auto* object = qobject_cast<T*>(m_named.value(QString::fromUtf8(name)));
        if (!object)
            qFatal("form %s has no %.*s of the expected kind", qPrintable(objectName()),
                   int(name.size()), name.data());
        return object;
    }

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControl(const ControlSpec& control);
    void buildMenu(const MenuSpec& menu);
    void centreOnScreen();
    // Where the client area's top-left corner is when the window is centred on the screen.
    std::optional<QPoint> centredClientOrigin() const;
    bool menuKey(QMenu* menu, int key);

    // Where the controls are: the window itself, or the part below a title bar of its own.
    QWidget* m_client = this;
    QHash<QString, QObject*> m_named;
    // Menus that a label of the strip opens, in the strip's order, and those labels.
    QList<QMenu*> m_strip;
    QHash<QMenu*, ClickLabel*> m_menuLabels;
    ClickLabel* m_switchTo = nullptr; // the label whose menu opens when this one's has closed
    QPointer<QMenu> m_open;           // the pop-up that PopupMenu is waiting on
    QPointer<QWidget> m_focusReturnsTo;
    Position m_position;
    bool m_centred = false;
    bool m_unloaded = false;
};

namespace detail {
template <class F> QPointer<F>& slot() {
    static QPointer<F> form;
    return form;
}
} // namespace detail

template <class F> bool isLoaded() {
    const QPointer<F>& form = detail::slot<F>();
    return form && !form->isUnloaded();
}

// The one instance of a form, built from its description the first time it is needed and
// again after it was unloaded.
template <class F> F& instance() {
    if (!isLoaded<F>())
        detail::slot<F>() = new F;
    return *detail::slot<F>();
}

// Shows a form without blocking the caller, loading it first if needed. A form that is shown
// already may lie under another window, which can hide it whole: it comes to the front, as
// showing it is meant to put it in sight. It takes the keyboard focus, so that its keys work at
// once.
template <class F> F& show() {
    F& form = instance<F>();
    form.setVisible(true);
    form.raise();
    form.takeFocus();
    return form;
}

// Ends the program at once: no further handler runs, and every window closes.
void End();

} // namespace forms
