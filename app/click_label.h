#pragma once

#include <QLabel>

namespace forms {

// A label that raises Click: a press and a release of the left button inside it.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    // Captions are shown as typed: a path such as "<a>.txt" must not turn into markup.
    explicit ClickLabel(QWidget* parent = nullptr);

    QString caption() const { return text(); }
    void setCaption(const QString& caption) { setText(caption); }

    // Vertical writing, as a vertical face ("@" before a face name) draws Latin text: the line
    // runs down from the top, each glyph turned a quarter turn clockwise, starting at the left
    // edge. Fonts have no vertical forms here, so the label turns the text itself.
    bool verticalWriting() const { return m_vertical; }
    void setVerticalWriting(bool vertical);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_pressed = false;
    bool m_vertical = false;
};

} // namespace forms
