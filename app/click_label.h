#pragma once

#include <QLabel>

namespace forms {

// A label that raises Click: a press and a release of the left button inside it.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // Captions are shown as typed: a path such as "<a>.txt" must not turn into markup.
    QString caption() const { return text(); }
    void setCaption(const QString& caption) { setText(caption); }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};

} // namespace forms
