// A text area on QScintilla, set up to look and behave as the editor's text box as far as
// QScintilla lets it, for measuring it against the editor's own: the text box's interface
// (text(), setText(), selText(), setSelText(), takeChange() and Change), positions in UTF-16
// units as the document buffer counts them over Scintilla's UTF-8.
#pragma once

#include "text_view.h"

#include <QString>
#include <Qsci/qsciscintilla.h>
#include <optional>

namespace bench {

class ScintillaArea : public QsciScintilla {
    Q_OBJECT
public:
    // `styled` keeps Scintilla's style byte beside each byte of text, which a plain text area
    // never uses.
    explicit ScintillaArea(QWidget* parent = nullptr, bool styled = false);

    QString text() const;
    void setText(const QString& text) override;
    // Reads a UTF-8 file straight into the area, no undo history, in pieces, so that no whole
    // copy of the file is held beside the area's; false when it cannot be read.
    bool loadUtf8File(const QString& path);
    // The same from any source: the area emptied, then pieces of UTF-8 appended, the whole
    // reported as one Change of all the text once done.
    void beginLoad(qsizetype bytes);
    void appendLoad(const char* bytes, qsizetype count);
    void endLoad();
    QString selText() const;
    void setSelText(const QString& text);
    std::optional<forms::TextChange> takeChange();

    // Bytes of UTF-8 and units of UTF-16 from the start to the byte position `position`.
    qsizetype utf16Position(long position) const;
    long bytePosition(qsizetype utf16) const;

signals:
    void Change();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool byGrapheme(QKeyEvent* event);
    void modified(int position, int type, const char* text, int length);

    std::optional<forms::TextChange> m_change;
    bool m_loading = false;
};

} // namespace bench
