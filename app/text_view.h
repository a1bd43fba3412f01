#pragma once

#include "text_store.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QString>
#include <QTextLayout>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace forms {

// One edit of the text: `removed` characters at `position` gave way to `inserted`.
// Positions count UTF-16 code units, a line break as one.
struct TextChange {
    // Setting the whole text removes all there was, whatever a copy of the text held by then
    // (a document read from a file, say): `removed` then runs to the end.
    static constexpr qsizetype toEnd = std::numeric_limits<qsizetype>::max();

    qsizetype position;
    qsizetype removed;
    QString inserted;
};

// Whether a key is a command key rather than text: Alt with a character is a label's access key,
// so one that means nothing types nothing. AltGr comes without Alt; Ctrl+Alt stands in for it on
// some keyboards, and types.
bool isAccessKey(const QKeyEvent& event);

// A multi-line plain text area that lays out and paints only the lines it shows, so that a text
// of any size opens in the time it takes to read it. Its text uses '\n' for line breaks in both
// directions, and it raises Change after every change of its text, typed or set by code.
// takeChange() gives the span that changed since it was last called, so that a copy of a large
// text can be kept up to date without reading the whole text on every keystroke.
//
// The vertical scroll bar counts lines of the text (between line breaks), not the lines they wrap
// into on screen: its position maps to a place in the text without laying out what lies above,
// and its range without laying out everything. Within a line the view scrolls by screen lines.
// A line longer than a few thousand characters is laid out in pieces of about that length, so
// that a key typed into it lays out what is on screen, not the whole line. A piece ends where a
// screen line ends, so the line wraps as one; every 64 pieces it starts afresh, so that laying
// out a place in the line needs at most that many pieces before it.
class TextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using Position = TextStore::Position;

    explicit TextView(QWidget* parent = nullptr);
    ~TextView() override;

    QString text() const;
    // Replaces the whole text and the undo history with it, except that emptying the view is an
    // edit that Ctrl+Z takes back.
    void setText(const QString& text);
    // Takes a text read elsewhere (TextLoader), as setText() does. `copied`: a copy of the text
    // kept elsewhere holds it already (it was read from there), so takeChange() has nothing to
    // report for it, and nothing is copied back.
    void setStore(TextStore store, bool copied = false);

    QString selText() const;
    void setSelText(const QString& text);

    std::optional<TextChange> takeChange();
    // Makes the next takeChange() give the whole text, as after setText(): for when an edit
    // failed half-way (memory ran out inside it) and what it changed is not known.
    void changedThroughout();

    // Why `text` would not fit into memory once inserted, for a message ("The text could not be
    // pasted: ..."), or "" when it fits. The view's own pastes and drops ask this first and tell
    // the user.
    QString tooLargeToInsert(const QString& text) const;

    // Every line break, CRLF, CR, U+2028 or U+2029 as other programs send them, becomes '\n'.
    static QString normalizedLineBreaks(QString text);

    Position caret() const noexcept { return m_caret; }
    Position anchor() const noexcept { return m_anchor; }
    void setCaret(Position position, Position anchor = -1);
    Position length() const noexcept { return m_store.size(); }
    const TextStore& store() const noexcept { return m_store; }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // The menu of a right click or the Menu key, for the caller to show and delete.
    QMenu* createContextMenu();

    // The screen line at the top: the text line, and the screen line of it.
    Position topLine() const noexcept { return m_top.line; }

signals:
    void Change();

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class TextViewAccessible;

    // A piece of a text line: the unit laid out. Most lines are one piece.
    struct Piece {
        Position line;
        Position index;
        bool operator==(const Piece&) const = default;
    };
    struct PieceHash {
        std::size_t operator()(const Piece& p) const noexcept {
            return std::hash<Position>()(p.line * 31 + p.index);
        }
    };
    // A screen line: the piece and its line of the layout.
    struct ScreenLine {
        Piece piece;
        int sub;
        auto operator<=>(const ScreenLine& o) const {
            if (piece.line != o.piece.line)
                return piece.line <=> o.piece.line;
            if (piece.index != o.piece.index)
                return piece.index <=> o.piece.index;
            return sub <=> o.sub;
        }
        bool operator==(const ScreenLine&) const = default;
    };
    struct Laid {
        std::unique_ptr<QTextLayout> layout;
        Position start; // of the piece in the text
        qreal height;
        bool preedit;
        unsigned used; // the paint that last used it
        int lines;     // of the layout shown: the next piece shows the rest
    };
    struct Top {
        Position line = 0;
        Position piece = 0;
        int sub = 0;
    };
    struct Edit {
        Position position;
        QString removed, inserted;
        enum Kind { Other, Typed, DeletedBack, DeletedForward } kind;
        // When the edit replaced the whole text: the text on the other side of it (before it
        // while it can be undone, after it while it can be redone).
        std::shared_ptr<TextStore> other;
        // The number of the insertion that last put its text in: typing joins the edit only
        // while no other edit has inserted text since, even one taken back by an undo.
        unsigned long long insertion = 0;
    };

    // Pieces.
    Position pieceCount(Position line) const;
    Position pieceStart(Position line, Position index) const;
    Position pieceEnd(Position line, Position index) const;
    // Where a piece starts when it starts at a fixed place, and the place where a piece would
    // start were every piece as long as it may be.
    Position fixedStart(Position line, Position index) const;
    Position nominalStart(Position line, Position index) const;
    // Whether a piece ends where its layout's last full screen line ends.
    bool endsInLayout(Position line, Position index) const;
    // The starts of a line's pieces that layouts found, from the line's start, -1 where unknown.
    std::vector<Position>& startsOf(Position line) const;
    // The layouts of a line's pieces from `index` on, and the starts that depend on them, go.
    void forgetFrom(Position line, Position index) const;
    Piece pieceOf(Position position) const;
    // The piece a position would be in were every piece as long as it may be.
    Piece nominalPiece(Position position) const;
    Laid& laid(Piece piece) const;
    qreal wrapWidth() const;
    int toLayout(const Laid& laid, Position position) const;
    Position fromLayout(const Laid& laid, int at) const;

    // Screen lines.
    ScreenLine screenLineOf(Position position) const;
    std::optional<ScreenLine> next(ScreenLine line) const;
    std::optional<ScreenLine> previous(ScreenLine line) const;
    ScreenLine topScreenLine() const { return {{m_top.line, m_top.piece}, m_top.sub}; }
    void setTop(ScreenLine line);
    // Where the top screen line starts: below the margin at the start of the text.
    qreal topY() const;
    qreal heightOf(ScreenLine line) const;
    // The last top at which the text still fills the view.
    ScreenLine lastTop() const;
    Position positionAt(QPointF point) const;
    // The caret's rectangle in the viewport, if it is on screen.
    std::optional<QRectF> caretRect() const { return rectAt(m_caret, true); }
    // A position's caret rectangle in the viewport, if it is on screen.
    std::optional<QRectF> rectAt(Position position, bool caret = false) const;
    void notifyAccessibility(Position position, const QString& removed, const QString& inserted);

    // Editing.
    // Memory ran out inside an edit: the copy is to take the whole text again, and the user hears
    // of it.
    void editFailed();
    void replace(Position position, Position removed, const QString& text, Edit::Kind kind,
                 bool record = true);
    // What every change does after `change` has changed the text: layouts, scrolling, caret,
    // the span for takeChange(), Change.
    void changed(Position position, Position removed, const QString& removedText,
                 const QString& text, const std::function<void()>& change);
    void swapWhole(Edit& edit);
    void insertTyped(const QString& text);
    void deleteSelection();
    void selectAll();
    void undo();
    void redo();
    // Takes back the edit on top of `from` (or, `again`, makes it again) and puts it on `to`.
    // The caret goes to the end of what came back, with nothing selected.
    void step(std::vector<Edit>& from, std::vector<Edit>& to, bool again);
    void copy() const;
    void cut();
    void paste(QClipboard::Mode mode);
    void startDrag();

    // Moving.
    // A double-click, a click that may start a drag and a drag within the view move the caret
    // without scrolling, as in the text box: `show` false.
    void moveTo(Position position, bool select, bool keepX = false, bool show = true);
    Position moveVertically(Position from, int lines);
    Position pageMove(bool down);
    bool isRightToLeft(Position position) const;
    // Whether a text line reads right to left, as a paragraph decides: by its first strong
    // character.
    bool lineIsRightToLeft(Position line) const;
    // The top of a screen line in the view (above it, or below, when off screen).
    qreal yOf(ScreenLine line) const;
    Position wordBoundary(Position from, bool forward) const;
    // The word a double-click at `at` selects, from its start to its end (empty off any word).
    std::pair<Position, Position> wordAt(Position at) const;
    // A Shift+click at `at` (`x` across the view) after a double- or triple-click: the selection
    // grows from the word or line picked then to the word or line clicked.
    void extendPicked(Position at, qreal x);
    Position graphemeBoundary(Position from, bool forward) const;
    Position lineEdge(Position from, bool end) const;
    void ensureCaretVisible();
    // `lines` screen lines on from `s` (back, when negative), as far as the text goes and, going
    // on, no further than `last`.
    ScreenLine stepped(ScreenLine s, int lines, std::optional<ScreenLine> last = {}) const;
    void scrollByScreenLines(int lines);
    void updateScrollBar();
    void selectionChanged();
    // The text is about to move from m_store into `to`: the primary selection goes with it.
    void storeMoving(const std::shared_ptr<TextStore>& to);
    // Tells screen readers where the caret, or the selection, now is.
    void caretMoved();
    void restartBlink();

    TextStore m_store;
    Position m_caret = 0, m_anchor = 0;
    qreal m_wantedX = -1;   // the column Up and Down keep
    qreal m_pageY = 0;      // the caret's height on screen that Page Up and Page Down keep
    qreal m_pageMargin = 0; // and the margin above the text then
    bool m_pageYValid = false;
    Top m_top;
    bool m_syncingScrollBar = false;
    Position m_lastTopLine = -1; // the line of lastTop(), the scroll bar's range, while known

    mutable std::unordered_map<Piece, Laid, PieceHash> m_layouts;
    mutable std::unordered_map<Position, std::vector<Position>> m_starts;
    mutable unsigned m_paint = 0;

    std::vector<Edit> m_undo, m_redo;
    unsigned long long m_insertions = 0; // edits that inserted text, counted

    QString m_preedit;
    int m_preeditCursor = 0;

    QBasicTimer m_blink, m_dragScroll;
    bool m_caretShown = true;
    bool m_dragging = false;
    QPoint m_dragPoint;
    bool m_mightDrag = false; // pressed in the selection: a drag of it may follow
    QPoint m_dragStart;
    QElapsedTimer m_doubleClicked; // since the last double-click, where a third click selects
    QPoint m_doubleClickPoint;     // the line
    // What the last double-click (a word) or triple-click (a line) selected, while a Shift+click
    // extends from it: until a click elsewhere, a key that moves the caret, or an edit.
    struct Picked {
        Position from, to;
        bool lines;
    };
    std::optional<Picked> m_picked;
    Position m_dropAt = -1; // where a drop would go, shown by a caret
    // The X primary selection while this view owns it and reads it from its text.
    QPointer<QMimeData> m_primary;

    // The edits since takeChange(), merged into one span.
    struct Span {
        Position from, oldLength, newLength;
    };
    std::optional<Span> m_pending;
    bool m_pendingWhole = false; // the whole text was replaced
    bool m_settingText = false;
};

} // namespace forms
