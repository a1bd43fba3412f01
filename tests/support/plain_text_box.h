#pragma once

#include "text_view.h"

#include <QPlainTextEdit>
#include <QString>
#include <optional>

namespace forms {

// The reference the text view is compared with in tests: a QPlainTextEdit set up as the main
// window's text area was before the view, with the view's text(), setText(), selText(),
// setSelText(), takeChange() and Change. Its text uses '\n' for line breaks in both directions,
// and it raises Change after every change of its text, typed or set by code.
class PlainTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PlainTextBox(QWidget* parent = nullptr);

    QString text() const;
    // Replaces the whole text and the undo history with it, except that emptying the box is an
    // edit that Ctrl+Z takes back.
    void setText(const QString& text);

    // The selected text, or "" when nothing is selected.
    QString selText() const;
    // Replaces the selection, or inserts at the caret when nothing is selected.
    void setSelText(const QString& text);

    std::optional<TextChange> takeChange();
    // Makes the next takeChange() give the whole text, as after setText(): for when an edit
    // failed half-way (memory ran out inside it) and what it changed is not known.
    void changedThroughout();

signals:
    void Change();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The box's own Ctrl+C, Ctrl+X, Ctrl+V and drags go by plain text, as Copy and Paste do: no
    // markup with the box's colours for other programs, and text in whichever form they offer it.
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Memory ran out inside an edit: the copy is to take the whole text again, and the user hears
    // of it.
    void editFailed();
    void recordChange(int position, int removed, int added);

    // The edits since takeChange(), merged into one span. Counted as QTextDocument counts,
    // with its closing paragraph mark.
    struct Span {
        qsizetype from, oldLength, newLength;
    };
    std::optional<Span> m_pending;
    qsizetype m_length = 0; // the text's length when takeChange() was last called
    const QString* m_settingText = nullptr;

    // A long line that holds the caret keeps its shaped text, so that a blink of the caret does
    // not shape all of it again: the number of that block, or -1.
    void keepCaretLineShaped();
    int m_shapedBlock = -1;
};

} // namespace forms
