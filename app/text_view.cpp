#include "text_view.h"

#include "line_breaks.h"
#include "memory.h"
#include "message_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <new>

namespace forms {

namespace {

using Position = TextStore::Position;

// The space around the text, as a QTextDocument leaves it.
constexpr qreal margin = 4;
// The longest piece of a line laid out at once: long enough that ordinary lines are one piece,
// short enough that laying one out (a long word breaks anywhere at a cost that grows with the
// square of its length) stays well within a frame.
constexpr Position pieceLength = 2048;
// How far past its place a piece may start, to start after a space.
constexpr Position pieceSlack = 64;
// A piece ends where the last screen line its text fills ends, so that the line wraps as if it
// were laid out whole; the next piece starts there. Every so many pieces the start is fixed
// instead, so that a place deep in a long line lays out at most this many pieces before it.
constexpr Position piecesPerRun = 64;
// Layouts kept between paints at most; only those on screen are needed.
constexpr std::size_t keptLayouts = 256;

// Pieces this short lay out in good time however they wrap.
constexpr qsizetype shortPiece = 256;

bool hasLineBreakOpportunity(const QString& text) {
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary())
        if (at > 0 && at < text.size())
            return true;
    return false;
}

// Whether a key's text is typed, as Qt's text widgets take it: a character outside the basic
// plane (an emoji) comes as a surrogate pair, a joiner or a direction mark is a format
// character, and Ctrl+Alt, which stands in for AltGr on some keyboards, types.
bool typesText(const QString& text, Qt::KeyboardModifiers modifiers) {
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    if (c.category() == QChar::Other_Format)
        return true;
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse || c == u'\t' ||
           (c.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate());
}

QString toQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

std::u16string_view toView(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.constData()), std::size_t(text.size())};
}

// A stretch of the text, copied once (not into a std::u16string first): the text of a large
// deletion is copied for Undo.
QString textOf(const TextStore& store, Position from, Position count) {
    if (count <= 0)
        return {};
    QString text(qsizetype(count), Qt::Uninitialized);
    store.copy(from, count, reinterpret_cast<char16_t*>(text.data()));
    return text;
}

// The X primary selection, which every selection made sets: its text is read only when a
// program asks for it, as a copy of a large selection costs as much memory as the text.
class SelectionData : public QMimeData {
public:
    SelectionData(const TextStore& store, Position from, Position to)
        : m_store(&store)
        , m_from(from)
        , m_to(to) {}

    bool reads(const TextStore* store) const noexcept { return m_store == store; }
    Position from() const noexcept { return m_from; }
    Position to() const noexcept { return m_to; }
    void shift(Position by) noexcept {
        m_from += by;
        m_to += by;
    }
    // Reads from `store` from now on, kept alive here when it is shared.
    void follow(const TextStore* store, std::shared_ptr<const TextStore> kept = {}) noexcept {
        m_store = store;
        m_kept = std::move(kept);
    }
    // The text as it is now, for when the view is about to change it.
    void take(QString text) {
        m_text = std::move(text);
        follow(nullptr);
    }
    QString read() const {
        if (!m_store)
            return m_text;
        QString text(qsizetype(m_to - m_from), Qt::Uninitialized);
        m_store->copy(m_from, m_to - m_from, reinterpret_cast<char16_t*>(text.data()));
        return text;
    }

    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString& type) const override { return type == u"text/plain"; }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override {
        return type == u"text/plain" ? QVariant(read()) : QVariant();
    }

private:
    const TextStore* m_store; // null once taken
    std::shared_ptr<const TextStore> m_kept;
    Position m_from, m_to;
    QString m_text;
};

SelectionData* primaryOf(const QPointer<QMimeData>& data) {
    return static_cast<SelectionData*>(data.data());
}

} // namespace

// Screen readers: the text and its caret through Qt's text interfaces, as for any text widget.
class TextViewAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit TextViewAccessible(TextView* view)
        : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.multiLine = true;
        state.selectableText = true;
        state.focusable = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return view()->text();
        return QAccessibleWidget::text(kind);
    }

    void selection(int index, int* start, int* end) const override {
        const TextView* v = view();
        *start = *end = 0;
        if (index == 0 && v->m_caret != v->m_anchor) {
            *start = int(std::min(v->m_caret, v->m_anchor));
            *end = int(std::max(v->m_caret, v->m_anchor));
        }
    }
    int selectionCount() const override { return view()->m_caret != view()->m_anchor ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0)
            view()->setCaret(view()->m_caret);
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0)
            view()->setCaret(end, start);
    }
    int cursorPosition() const override { return int(view()->m_caret); }
    void setCursorPosition(int position) override { view()->setCaret(position); }
    QString text(int start, int end) const override {
        const TextView* v = view();
        const Position from = std::clamp<Position>(start, 0, v->length());
        const Position to = std::clamp<Position>(end, from, v->length());
        return toQString(v->m_store.text(from, to - from));
    }
    int characterCount() const override { return int(view()->length()); }
    QRect characterRect(int offset) const override {
        const TextView* v = view();
        const std::optional<QRectF> rect = v->rectAt(std::clamp<Position>(offset, 0, v->length()));
        if (!rect)
            return {};
        return rect->toAlignedRect().translated(v->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint& point) const override {
        const TextView* v = view();
        return int(v->positionAt(v->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int start, int end) override {
        view()->setCaret(start, end);
        view()->setCaret(start);
    }
    QString attributes(int offset, int* start, int* end) const override {
        *start = offset;
        *end = offset + 1;
        return {};
    }

    void deleteText(int start, int end) override { replaceText(start, end, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        view()->replace(start, end - start, TextView::normalizedLineBreaks(text),
                        TextView::Edit::Other);
    }

private:
    TextView* view() const { return static_cast<TextView*>(widget()); }
};

namespace {

QAccessibleInterface* accessibleTextView(const QString& className, QObject* object) {
    if (className == QLatin1StringView(TextView::staticMetaObject.className()) &&
        object->isWidgetType())
        return new TextViewAccessible(static_cast<TextView*>(object));
    return nullptr;
}

} // namespace

void TextView::notifyAccessibility(Position position, const QString& removed,
                                   const QString& inserted) {
    if (!QAccessible::isActive())
        return;
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(this, int(position), inserted);
        QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, int(position), removed);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(this, int(position), removed, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

TextView::TextView(QWidget* parent)
    : QAbstractScrollArea(parent) {
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleTextView);
        return true;
    }();
    (void)accessible;
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setSingleStep(1);
    updateScrollBar();
}

TextView::~TextView() {
    // The primary selection outlives the view while no other program has taken it.
    if (primaryOf(m_primary) && primaryOf(m_primary)->reads(&m_store))
        storeMoving(std::make_shared<TextStore>(std::move(m_store)));
}

// Text.

QString TextView::text() const {
    QString out(qsizetype(m_store.size()), Qt::Uninitialized);
    m_store.copy(0, m_store.size(), reinterpret_cast<char16_t*>(out.data()));
    return out;
}

void TextView::setText(const QString& text) {
    const QString normalized = TextView::normalizedLineBreaks(text);
    if (normalized.isEmpty() && m_store.size() > 0) {
        // Emptying keeps the old text a Ctrl+Z away; any other text replaces the history.
        m_undo.clear();
        m_redo.clear();
        replace(0, m_store.size(), QString(), Edit::Other);
        setCaret(0);
        return;
    }
    m_settingText = true;
    setStore(TextStore(toView(normalized)));
    m_settingText = false;
}

void TextView::setStore(TextStore store, bool copied) {
    const Position oldSize = m_store.size();
    if (primaryOf(m_primary) && primaryOf(m_primary)->reads(&m_store))
        storeMoving(std::make_shared<TextStore>(std::move(m_store)));
    m_store = std::move(store);
    m_layouts.clear();
    m_starts.clear();
    m_undo.clear();
    m_redo.clear();
    m_caret = m_anchor = 0;
    m_picked.reset();
    m_wantedX = -1;
    m_top = {};
    m_lastTopLine = -1;
    m_preedit.clear();
    // Edits not yet taken are gone with the text they changed.
    m_pending.reset();
    m_pendingWhole = !copied;
    if (!copied)
        m_pending = Span{0, oldSize, m_store.size()};
    updateScrollBar();
    viewport()->update();
    emit Change();
}

QString TextView::selText() const {
    const Position from = std::min(m_caret, m_anchor), to = std::max(m_caret, m_anchor);
    return textOf(m_store, from, to - from);
}

void TextView::setSelText(const QString& text) {
    const Position from = std::min(m_caret, m_anchor), to = std::max(m_caret, m_anchor);
    replace(from, to - from, TextView::normalizedLineBreaks(text), Edit::Other);
}

std::optional<TextChange> TextView::takeChange() {
    if (!m_pending)
        return std::nullopt;
    const Span span = *std::exchange(m_pending, std::nullopt);
    TextChange change{span.from, span.oldLength, {}};
    if (std::exchange(m_pendingWhole, false)) {
        change.removed = TextChange::toEnd;
        change.inserted = text();
    } else if (span.newLength > 0) {
        change.inserted = textOf(m_store, span.from, span.newLength);
    }
    return change;
}

void TextView::setCaret(Position position, Position anchor) {
    m_caret = std::clamp<Position>(position, 0, m_store.size());
    m_anchor = anchor < 0 ? m_caret : std::clamp<Position>(anchor, 0, m_store.size());
    m_picked.reset();
    m_wantedX = -1;
    m_pageYValid = false;
    caretMoved();
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
}

// Pieces.

Position TextView::pieceCount(Position line) const {
    const Position length = m_store.lineEnd(line) - m_store.lineStart(line);
    Position count = std::max<Position>(1, (length + pieceLength - 1) / pieceLength);
    if (count > 1 && (count - 1) % piecesPerRun == 0 &&
        fixedStart(line, count - 1) >= m_store.lineEnd(line))
        --count;
    return count;
}

bool TextView::endsInLayout(Position line, Position index) const {
    return index + 1 < pieceCount(line) && (index + 1) % piecesPerRun != 0;
}

Position TextView::nominalStart(Position line, Position index) const {
    const Position start = m_store.lineStart(line);
    Position at = std::min(start + index * pieceLength, m_store.lineEnd(line));
    if (index > 0 && at < m_store.size() && QChar::isLowSurrogate(m_store.at(at)) &&
        QChar::isHighSurrogate(m_store.at(at - 1)))
        ++at;
    return at;
}

std::vector<Position>& TextView::startsOf(Position line) const {
    std::vector<Position>& starts = m_starts[line];
    starts.resize(std::size_t(pieceCount(line)), -1);
    return starts;
}

void TextView::forgetFrom(Position line, Position index) const {
    std::erase_if(m_layouts, [&](const auto& kept) {
        return kept.first.line == line && kept.first.index >= index;
    });
    if (const auto it = m_starts.find(line); it != m_starts.end())
        for (std::size_t i = std::size_t(index) + 1; i < it->second.size(); ++i)
            it->second[i] = -1;
}

TextView::Piece TextView::nominalPiece(Position position) const {
    const Position line = m_store.lineOf(position);
    return {line,
            std::min(pieceCount(line) - 1, (position - m_store.lineStart(line)) / pieceLength)};
}

Position TextView::pieceStart(Position line, Position index) const {
    if (index == 0)
        return m_store.lineStart(line);
    if (index % piecesPerRun != 0) {
        // Laying out the pieces before it, from the last one whose start is known, finds it.
        std::vector<Position>& starts = startsOf(line);
        if (starts[std::size_t(index)] < 0) {
            Position from = index - 1;
            while (from % piecesPerRun != 0 && starts[std::size_t(from)] < 0)
                --from;
            for (; from < index; ++from)
                laid({line, from});
        }
        return m_store.lineStart(line) + starts[std::size_t(index)];
    }
    return fixedStart(line, index);
}

Position TextView::fixedStart(Position line, Position index) const {
    const Position start = m_store.lineStart(line);
    // After a space close by, so that no word is cut in two at the piece's edge; else never
    // between the halves of a surrogate pair.
    const Position end = m_store.lineEnd(line);
    Position at = std::min(start + index * pieceLength, end);
    for (Position after = at; after < std::min(end, at + pieceSlack); ++after)
        if (QChar::isSpace(m_store.at(after - 1)))
            return after;
    if (at < m_store.size() && QChar::isLowSurrogate(m_store.at(at)) &&
        QChar::isHighSurrogate(m_store.at(at - 1)))
        ++at;
    return at;
}

Position TextView::pieceEnd(Position line, Position index) const {
    return index + 1 < pieceCount(line) ? pieceStart(line, index + 1) : m_store.lineEnd(line);
}

TextView::Piece TextView::pieceOf(Position position) const {
    // A fixed start may lie a little past its place, one found by a layout up to a screen line
    // before it.
    auto [line, index] = nominalPiece(position);
    if (index > 0 && position < pieceStart(line, index))
        --index;
    else if (index + 1 < pieceCount(line) && position >= pieceStart(line, index + 1))
        ++index;
    return {line, index};
}

qreal TextView::wrapWidth() const {
    return std::max<qreal>(1, viewport()->width() - 2 * margin);
}

TextView::Laid& TextView::laid(Piece piece) const {
    if (auto it = m_layouts.find(piece); it != m_layouts.end()) {
        // Kept only while the start after it is known, which it found.
        if (!endsInLayout(piece.line, piece.index) ||
            startsOf(piece.line)[std::size_t(piece.index + 1)] >= 0) {
            it->second.used = m_paint;
            return it->second;
        }
        m_layouts.erase(it);
    }
    const Position start = pieceStart(piece.line, piece.index);
    // A piece whose end its layout finds holds the text up to the next one's place: the screen
    // line that runs over that place is left to the next piece.
    const bool findsEnd = endsInLayout(piece.line, piece.index);
    const Position end =
        findsEnd ? nominalStart(piece.line, piece.index + 1) : pieceEnd(piece.line, piece.index);
    QString text(qsizetype(end - start), Qt::Uninitialized);
    m_store.copy(start, end - start, reinterpret_cast<char16_t*>(text.data()));

    auto layout = std::make_unique<QTextLayout>(text, font(), viewport());
    QTextOption option;
    // Breaking anywhere lays a line out in time that grows with its length, at word boundaries
    // with the square of its longest word's: the same lines where there is no word boundary.
    option.setWrapMode(text.size() > shortPiece && !hasLineBreakOpportunity(text)
                           ? QTextOption::WrapAnywhere
                           : QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The pieces of a long line go in the line's direction, not each in that of its own text.
    if (pieceCount(piece.line) > 1)
        option.setTextDirection(lineIsRightToLeft(piece.line) ? Qt::RightToLeft : Qt::LeftToRight);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    const bool preedit =
        !m_preedit.isEmpty() && m_caret >= start &&
        (m_caret < end || (m_caret == end && piece.index + 1 == pieceCount(piece.line)));
    if (preedit) {
        layout->setPreeditArea(int(m_caret - start), m_preedit);
        QTextLayout::FormatRange underline;
        underline.start = int(m_caret - start);
        underline.length = int(m_preedit.size());
        underline.format.setFontUnderline(true);
        layout->setFormats({underline});
    }
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(wrapWidth());
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    int lines = layout->lineCount();
    if (findsEnd) {
        Laid l{nullptr, start, 0, preedit, 0, 0};
        Position& next = startsOf(piece.line)[std::size_t(piece.index + 1)];
        if (next < 0) {
            Position at = end;
            // Unless a screen line is as long as a piece (a very wide view): then at its place.
            if (lines > 1) {
                const Position last = fromLayout(l, layout->lineAt(lines - 1).textStart());
                if (last > nominalStart(piece.line, piece.index))
                    at = last;
            }
            next = at - m_store.lineStart(piece.line);
        }
        const Position nextStart = m_store.lineStart(piece.line) + next;
        while (lines > 1 && fromLayout(l, layout->lineAt(lines - 1).textStart()) >= nextStart)
            --lines;
        y = 0;
        for (int i = 0; i < lines; ++i)
            y += layout->lineAt(i).height();
    }
    auto [it, _] =
        m_layouts.emplace(piece, Laid{std::move(layout), start, y, preedit, m_paint, lines});
    return it->second;
}

// Where a position of the text lies in its piece's layout, which holds the preedit text at the
// caret, and back.
int TextView::toLayout(const Laid& laid, Position position) const {
    const int at = int(position - laid.start);
    if (laid.preedit && position > m_caret)
        return at + int(m_preedit.size());
    return at;
}

Position TextView::fromLayout(const Laid& laid, int at) const {
    if (laid.preedit) {
        const int caret = int(m_caret - laid.start);
        if (at > caret + m_preedit.size())
            at -= int(m_preedit.size());
        else if (at > caret)
            at = caret;
    }
    return laid.start + at;
}

// Screen lines.

TextView::ScreenLine TextView::screenLineOf(Position position) const {
    const Piece piece = pieceOf(position);
    const Laid& l = laid(piece);
    const QTextLine line = l.layout->lineForTextPosition(toLayout(l, position));
    return {piece,
            line.isValid() ? std::min(line.lineNumber(), l.lines - 1) : std::max(0, l.lines - 1)};
}

std::optional<TextView::ScreenLine> TextView::next(ScreenLine line) const {
    if (line.sub + 1 < laid(line.piece).lines)
        return ScreenLine{line.piece, line.sub + 1};
    if (line.piece.index + 1 < pieceCount(line.piece.line))
        return ScreenLine{{line.piece.line, line.piece.index + 1}, 0};
    if (line.piece.line + 1 < m_store.lineCount())
        return ScreenLine{{line.piece.line + 1, 0}, 0};
    return std::nullopt;
}

std::optional<TextView::ScreenLine> TextView::previous(ScreenLine line) const {
    if (line.sub > 0)
        return ScreenLine{line.piece, line.sub - 1};
    Piece piece = line.piece;
    if (piece.index > 0)
        --piece.index;
    else if (piece.line > 0)
        piece = {piece.line - 1, pieceCount(piece.line - 1) - 1};
    else
        return std::nullopt;
    return ScreenLine{piece, std::max(0, laid(piece).lines - 1)};
}

qreal TextView::heightOf(ScreenLine line) const {
    const Laid& l = laid(line.piece);
    return line.sub < l.lines ? l.layout->lineAt(line.sub).height() : 0;
}

qreal TextView::topY() const {
    return topScreenLine() == ScreenLine{{0, 0}, 0} ? margin : 0;
}

TextView::ScreenLine TextView::lastTop() const {
    const Position lastLine = m_store.lineCount() - 1;
    const Piece lastPiece{lastLine, pieceCount(lastLine) - 1};
    ScreenLine s{lastPiece, std::max(0, laid(lastPiece).lines - 1)};
    // As the text box counts: the margin below the last line goes with it, and a pixel is kept.
    const qreal room = viewport()->height() - 2 * margin - 1;
    qreal height = heightOf(s);
    while (const auto before = previous(s)) {
        const qreal h = heightOf(*before);
        if (height + h > room)
            break;
        height += h;
        s = *before;
    }
    return s;
}

void TextView::setTop(ScreenLine line) {
    line = std::min(line, lastTop());
    m_top = {line.piece.line, line.piece.index, line.sub};
    m_syncingScrollBar = true;
    verticalScrollBar()->setValue(int(m_top.line));
    m_syncingScrollBar = false;
    viewport()->update();
}

void TextView::scrollContentsBy(int, int) {
    if (m_syncingScrollBar)
        return;
    // The bar was moved: its value is the text line at the top.
    const auto value = Position(verticalScrollBar()->value());
    const ScreenLine last = lastTop();
    m_top = value >= last.piece.line ? Top{last.piece.line, last.piece.index, last.sub}
                                     : Top{value, 0, 0};
    viewport()->update();
}

void TextView::updateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    m_syncingScrollBar = true;
    if (m_lastTopLine < 0)
        m_lastTopLine = lastTop().piece.line;
    bar->setRange(0, int(m_lastTopLine));
    bar->setPageStep(std::max(1, int(viewport()->height() / fontMetrics().lineSpacing())));
    bar->setValue(int(m_top.line));
    m_syncingScrollBar = false;
}

TextView::ScreenLine TextView::stepped(ScreenLine s, int lines,
                                       std::optional<ScreenLine> last) const {
    for (; lines > 0; --lines) {
        const auto after = next(s);
        if (!after || (last && *after > *last))
            break;
        s = *after;
    }
    for (; lines < 0; ++lines) {
        const auto before = previous(s);
        if (!before)
            break;
        s = *before;
    }
    return s;
}

void TextView::scrollByScreenLines(int lines) {
    setTop(stepped(topScreenLine(), lines, lastTop()));
}

void TextView::ensureCaretVisible() {
    const ScreenLine caret = screenLineOf(m_caret);
    const ScreenLine top = topScreenLine();
    if (caret < top) {
        setTop(caret);
        return;
    }
    const qreal room = viewport()->height();
    qreal y = topY();
    ScreenLine s = top;
    while (s != caret && y <= room) {
        y += heightOf(s);
        const auto after = next(s);
        if (!after)
            break;
        s = *after;
    }
    if (s == caret && y + heightOf(caret) <= room)
        return;
    // Below the view: the caret's line becomes the last one shown.
    s = caret;
    qreal height = heightOf(caret);
    while (const auto before = previous(s)) {
        const qreal h = heightOf(*before);
        if (height + h > room)
            break;
        height += h;
        s = *before;
    }
    setTop(s);
}

Position TextView::positionAt(QPointF point) const {
    qreal y = topY();
    ScreenLine s = topScreenLine();
    if (point.y() < y && y > 0)
        return 0; // in the margin above the text: its start
    if (point.y() >= y) {
        for (;;) {
            const qreal h = heightOf(s);
            if (point.y() < y + h)
                break;
            const auto after = next(s);
            if (!after)
                return m_store.size(); // below the text: its end
            y += h;
            s = *after;
        }
    }
    const Laid& l = laid(s.piece);
    const QTextLine line = l.layout->lineAt(s.sub);
    if (!line.isValid())
        return l.start;
    return fromLayout(l, line.xToCursor(point.x() - margin));
}

std::optional<QRectF> TextView::rectAt(Position position, bool caret) const {
    const ScreenLine at = screenLineOf(position);
    qreal y = topY();
    ScreenLine s = topScreenLine();
    if (at < s)
        return std::nullopt;
    while (s != at) {
        y += heightOf(s);
        if (y > viewport()->height())
            return std::nullopt;
        s = *next(s);
    }
    const Laid& l = laid(at.piece);
    const QTextLine line = l.layout->lineAt(at.sub);
    const int offset = toLayout(l, position) + (caret && l.preedit ? m_preeditCursor : 0);
    const qreal x = line.isValid() ? line.cursorToX(offset) : 0;
    qreal width = 1;
    if (!caret && line.isValid() && position < m_store.lineEnd(at.piece.line))
        width = std::max<qreal>(1, std::abs(line.cursorToX(offset + 1) - x));
    return QRectF(margin + x, y, width, line.isValid() ? line.height() : fontMetrics().height());
}

// Painting.

void TextView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QPalette pal = palette();
    painter.fillRect(event->rect(), pal.brush(QPalette::Base));
    painter.setPen(pal.color(QPalette::Text));
    ++m_paint;

    QTextCharFormat selected;
    selected.setBackground(pal.brush(QPalette::Highlight));
    selected.setForeground(pal.brush(QPalette::HighlightedText));
    const Position selFrom = std::min(m_caret, m_anchor), selTo = std::max(m_caret, m_anchor);
    const bool drawCaret = hasFocus() && m_caretShown;
    const int caretWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    const Piece caretPiece = pieceOf(m_caret);

    const qreal bottom = viewport()->height();
    const QRect dirty = event->rect();
    qreal y = topY();
    Piece piece{m_top.line, m_top.piece};
    int sub = m_top.sub;
    while (y < bottom) {
        const Laid& l = laid(piece);
        const QTextLayout& layout = *l.layout;
        if (sub >= l.lines)
            sub = std::max(0, l.lines - 1);
        const qreal top = l.lines > 0 ? layout.lineAt(sub).y() : 0;
        const QPointF offset(margin, y - top);
        QList<QTextLayout::FormatRange> selections;
        const Position end = pieceEnd(piece.line, piece.index);
        if (selFrom < selTo && selFrom <= end && selTo > l.start) {
            QTextLayout::FormatRange range;
            range.start = toLayout(l, std::max(selFrom, l.start));
            // Past the piece's text when the selection takes its line break in.
            range.length = toLayout(l, std::min(selTo, end + 1)) - range.start;
            range.format = selected;
            selections.append(range);
        }
        const qreal shown = l.height - top;
        if (y + shown > dirty.top() && y <= dirty.bottom()) {
            // The screen line the next piece shows is left out.
            const bool clipped = l.lines < layout.lineCount();
            if (clipped) {
                painter.save();
                painter.setClipRect(QRectF(0, y, viewport()->width(), shown), Qt::IntersectClip);
            }
            layout.draw(&painter, offset, selections,
                        QRectF(0, y, viewport()->width(), std::min(bottom, y + shown) - y));
            if (clipped)
                painter.restore();
            if (m_dropAt >= 0 && pieceOf(m_dropAt) == piece)
                layout.drawCursor(&painter, offset, toLayout(l, m_dropAt), caretWidth);
            if (drawCaret && piece == caretPiece)
                layout.drawCursor(&painter, offset,
                                  toLayout(l, m_caret) + (l.preedit ? m_preeditCursor : 0),
                                  caretWidth);
        }
        y += l.height - top;
        sub = 0;
        if (piece.index + 1 < pieceCount(piece.line))
            ++piece.index;
        else if (piece.line + 1 < m_store.lineCount())
            piece = {piece.line + 1, 0};
        else
            break;
    }
    // Only the layouts on screen stay.
    if (m_layouts.size() > keptLayouts / 4)
        std::erase_if(m_layouts, [this](const auto& kept) { return kept.second.used != m_paint; });
}

void TextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    m_layouts.clear();
    m_starts.clear();
    m_lastTopLine = -1;
    setTop(topScreenLine());
    updateScrollBar();
}

// Editing.

void TextView::replace(Position position, Position removed, const QString& text, Edit::Kind kind,
                       bool record) {
    position = std::clamp<Position>(position, 0, m_store.size());
    removed = std::clamp<Position>(removed, 0, m_store.size() - position);
    if (removed == 0 && text.isEmpty())
        return;
    // Replacing the whole text keeps the old one as it is for Undo, rather than a copy of it:
    // Select All and Delete in a large text costs nothing, and Undo gives it back as quickly.
    const bool whole = position == 0 && removed > 0 && removed == m_store.size();
    const QString removedText = whole ? QString() : textOf(m_store, position, removed);
    if (record) {
        m_redo.clear();
        Edit* last = m_undo.empty() ? nullptr : &m_undo.back();
        const bool merged = [&] {
            if (!last || whole)
                return false;
            // Typed characters next to each other make one step of Undo, as in the text box:
            // with whatever edit put in the text just before them (typing over a selection, even
            // over all of it, a paste, a redo), unless that put in a line break.
            if (kind == Edit::Typed && removed == 0 && !last->inserted.isEmpty() &&
                !last->inserted.contains(u'\n') && last->insertion == m_insertions &&
                last->position + last->inserted.size() == position) {
                last->inserted += text;
                return true;
            }
            // And so do the characters of a run of Backspace and Delete, mixed as they come.
            const auto deletes = [](Edit::Kind k) {
                return k == Edit::DeletedBack || k == Edit::DeletedForward;
            };
            if (!deletes(kind) || !deletes(last->kind) || last->other ||
                removedText.contains(u'\n') || last->removed.contains(u'\n'))
                return false;
            if (position + removed == last->position) {
                last->removed.prepend(removedText);
                last->position = position;
                return true;
            }
            if (position == last->position) {
                last->removed += removedText;
                return true;
            }
            return false;
        }();
        if (!merged)
            m_undo.push_back(Edit{position, removedText, text, kind, {}});
        if (!text.isEmpty())
            m_undo.back().insertion = ++m_insertions;
    }
    std::shared_ptr<TextStore> before;
    changed(position, removed, removedText, text, [&] {
        if (whole) {
            // The new text first: when there is no memory for it, the old one stays.
            TextStore replacement(toView(text));
            before = std::make_shared<TextStore>(std::move(m_store));
            storeMoving(before);
            m_store = std::move(replacement);
        } else {
            m_store.replace(position, removed, toView(text));
        }
    });
    if (record && whole)
        m_undo.back().other = std::move(before);
}

void TextView::changed(Position position, Position removed, const QString& removedText,
                       const QString& text, const std::function<void()>& change) {
    // What a double- or triple-click picked is not kept in step with edits: it goes.
    m_picked.reset();
    // The layouts of the lines the edit touched go, but for the pieces of its first line before
    // it; those after it move with their lines.
    const Position first = m_store.lineOf(position);
    const Position last = m_store.lineOf(position + removed);
    const Position firstPiece = nominalPiece(position).index;
    const Position oldSize = m_store.size(), oldLines = m_store.lineCount();
    // The primary selection keeps the text it was made of: it is read now where the edit
    // changes it, or taken from the edit's own copy of the removed text.
    SelectionData* const primary = primaryOf(m_primary);
    Position primaryShift = 0;
    if (primary && primary->reads(&m_store) && !(position == 0 && removed == oldSize)) {
        if (position + removed <= primary->from())
            primaryShift = Position(text.size()) - removed;
        else if (position < primary->to())
            primary->take(position == primary->from() && removed == primary->to() - position &&
                                  !removedText.isEmpty()
                              ? removedText
                              : primary->read());
    }
    qreal oldHeight = -1;
    if (first == last && !text.contains(u'\n') && pieceCount(first) == 1)
        if (const auto it = m_layouts.find({first, 0}); it != m_layouts.end())
            oldHeight = it->second.height;
    change();
    if (primaryShift != 0)
        primary->shift(primaryShift);
    const Position added = m_store.size() - (oldSize - removed);
    const Position shift = m_store.lineCount() - oldLines;
    std::unordered_map<Piece, Laid, PieceHash> kept;
    for (auto& [piece, l] : m_layouts) {
        if (piece.line < first ||
            (piece.line == first && piece.index < firstPiece &&
             l.start + l.layout->text().size() - (l.preedit ? m_preedit.size() : 0) < position))
            kept.emplace(piece, std::move(l));
        else if (piece.line > last)
            kept.emplace(Piece{piece.line + shift, piece.index},
                         Laid{std::move(l.layout), l.start + added - removed, l.height, l.preedit,
                              l.used, l.lines});
    }
    m_layouts = std::move(kept);
    // The starts of the pieces of the edited line from its piece on are found again when needed.
    std::unordered_map<Position, std::vector<Position>> keptStarts;
    for (auto& [line, starts] : m_starts) {
        if (line < first)
            keptStarts.emplace(line, std::move(starts));
        else if (line == first)
            keptStarts.emplace(
                line, std::vector<Position>(starts.begin(),
                                            starts.begin() + std::min<std::ptrdiff_t>(
                                                                 std::ptrdiff_t(starts.size()),
                                                                 std::ptrdiff_t(firstPiece) + 1)));
        else if (line > last)
            keptStarts.emplace(line + shift, std::move(starts));
    }
    m_starts = std::move(keptStarts);
    // The last top stays where it was when the edit was above its line, and in the last line
    // that already filled the view when the edit made that line longer: typing into a long
    // last line lays out its end again only when it is shown.
    if (last < m_lastTopLine)
        m_lastTopLine += shift;
    else if (!(first == m_lastTopLine && last == oldLines - 1 && removed == 0 && shift == 0))
        m_lastTopLine = -1;
    if (m_top.line > last)
        m_top.line += shift;
    else if (m_top.line > first)
        m_top = {first, 0, 0};
    if (m_top.line == first) {
        m_top.piece = std::min(m_top.piece, pieceCount(first) - 1);
        m_top.sub = std::min(m_top.sub, std::max(0, laid({first, m_top.piece}).lines - 1));
    }

    // One span for all the edits since takeChange().
    if (!m_pending) {
        m_pending = Span{position, removed, added};
    } else {
        Span& span = *m_pending;
        const Position from = std::min(span.from, position);
        const Position end = std::max(span.from + span.newLength, position + removed);
        span.oldLength = end - span.newLength + span.oldLength - from;
        span.newLength = end - from - removed + added;
        span.from = from;
    }

    m_caret = m_anchor = position + added;
    m_wantedX = -1;
    m_pageYValid = false;
    notifyAccessibility(position, removedText, text);
    caretMoved();
    const Top topBefore = m_top;
    updateScrollBar();
    ensureCaretVisible();
    restartBlink();
    // An edit within a line that keeps its height repaints that line alone.
    bool repainted = false;
    if (oldHeight >= 0 && pieceCount(first) == 1 && m_top.line == topBefore.line &&
        m_top.piece == topBefore.piece && m_top.sub == topBefore.sub) {
        const Laid& l = laid({first, 0});
        if (l.height == oldHeight) {
            const qreal y = yOf({{first, 0}, 0});
            viewport()->update(QRectF(0, y, viewport()->width(), l.height).toAlignedRect());
            repainted = true;
        }
    }
    if (!repainted)
        viewport()->update();
    emit Change();
}

void TextView::swapWhole(Edit& edit) {
    changed(0, m_store.size(), {}, {}, [&] {
        SelectionData* const primary = primaryOf(m_primary);
        const bool back = primary && primary->reads(edit.other.get());
        auto current = std::make_shared<TextStore>(std::move(m_store));
        storeMoving(current);
        m_store = std::move(*edit.other);
        if (back) // the text it was made of is the view's again
            primary->follow(&m_store);
        edit.other = std::move(current);
    });
}

void TextView::insertTyped(const QString& text) {
    const Position from = std::min(m_caret, m_anchor), to = std::max(m_caret, m_anchor);
    replace(from, to - from, text, from == to ? Edit::Typed : Edit::Other);
}

void TextView::deleteSelection() {
    const Position from = std::min(m_caret, m_anchor), to = std::max(m_caret, m_anchor);
    replace(from, to - from, QString(), Edit::Other);
}

// The view stays where it is, as in the text box: the caret at the end need not be shown.
void TextView::selectAll() {
    m_anchor = 0;
    m_caret = m_store.size();
    m_wantedX = -1;
    m_pageYValid = false;
    caretMoved();
    restartBlink();
    viewport()->update();
    selectionChanged();
}

void TextView::undo() {
    step(m_undo, m_redo, false);
}

void TextView::redo() {
    step(m_redo, m_undo, true);
}

void TextView::step(std::vector<Edit>& from, std::vector<Edit>& to, bool again) {
    if (from.empty())
        return;
    Edit edit = std::move(from.back());
    from.pop_back();
    const QString& gone = again ? edit.removed : edit.inserted;
    const QString& back = again ? edit.inserted : edit.removed;
    if (edit.other)
        swapWhole(edit);
    else
        replace(edit.position, gone.size(), back, Edit::Other, false);
    edit.kind = Edit::Other; // a deletion after a redo starts a step of its own
    to.push_back(std::move(edit));
}

void TextView::copy() const {
    if (m_caret != m_anchor)
        QGuiApplication::clipboard()->setText(selText());
}

void TextView::cut() {
    if (m_caret == m_anchor)
        return;
    copy();
    deleteSelection();
}

void TextView::paste(QClipboard::Mode mode) {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(mode);
    const QString text = mime ? mime->text() : QString();
    if (text.isEmpty())
        return;
    if (const QString refusal = tooLargeToInsert(text); !refusal.isEmpty()) {
        MsgBox(window(), refusal);
        return;
    }
    const Position from = std::min(m_caret, m_anchor), to = std::max(m_caret, m_anchor);
    const QString pasted = TextView::normalizedLineBreaks(text);
    // Text of one line pasted at the caret joins the run typed next to it in one step of Undo,
    // as in the text box.
    replace(from, to - from, pasted,
            from == to && !pasted.contains(u'\n') ? Edit::Typed : Edit::Other);
}

// Moving.

void TextView::caretMoved() {
    if (!QAccessible::isActive())
        return;
    if (m_caret != m_anchor) {
        QAccessibleTextSelectionEvent selection(this, int(std::min(m_caret, m_anchor)),
                                                int(std::max(m_caret, m_anchor)));
        selection.setCursorPosition(int(m_caret));
        QAccessible::updateAccessibility(&selection);
    } else {
        QAccessibleTextCursorEvent event(this, int(m_caret));
        QAccessible::updateAccessibility(&event);
    }
}

void TextView::moveTo(Position position, bool select, bool keepX, bool show) {
    m_pageYValid = false;
    m_caret = std::clamp<Position>(position, 0, m_store.size());
    if (!select)
        m_anchor = m_caret;
    if (!keepX)
        m_wantedX = -1;
    caretMoved();
    if (show)
        ensureCaretVisible();
    restartBlink();
    viewport()->update();
    if (select)
        selectionChanged();
}

Position TextView::graphemeBoundary(Position from, bool forward) const {
    if (forward) {
        if (from >= m_store.size())
            return m_store.size();
        const Piece piece = pieceOf(from);
        if (from == m_store.lineEnd(piece.line))
            return from + 1; // over the line break
        const Laid& l = laid(piece);
        return fromLayout(l, l.layout->nextCursorPosition(toLayout(l, from)));
    }
    if (from <= 0)
        return 0;
    Piece piece = pieceOf(from);
    const Position start = pieceStart(piece.line, piece.index);
    if (from == start) {
        if (piece.index == 0)
            return from - 1;
        --piece.index;
    }
    const Laid& l = laid(piece);
    return fromLayout(l, l.layout->previousCursorPosition(toLayout(l, from)));
}

Position TextView::wordBoundary(Position from, bool forward) const {
    // A word that runs over the edge of a piece goes on in the next one.
    const auto joined = [this](Position edge) {
        return !QChar(m_store.at(edge - 1)).isSpace() && !QChar(m_store.at(edge)).isSpace();
    };
    if (forward) {
        if (from >= m_store.size())
            return m_store.size();
        Piece piece = pieceOf(from);
        if (from == m_store.lineEnd(piece.line))
            return from + 1;
        for (Position at = from;;) {
            const Laid& l = laid(piece);
            at = fromLayout(l,
                            l.layout->nextCursorPosition(toLayout(l, at), QTextLayout::SkipWords));
            // The end of the layout's text, which runs on past the piece's end when the
            // layout finds it.
            const Position end =
                l.start + l.layout->text().size() - (l.preedit ? m_preedit.size() : 0);
            if (at < end || piece.index + 1 >= pieceCount(piece.line) || !joined(end))
                return at;
            piece = pieceOf(at);
        }
    }
    if (from <= 0)
        return 0;
    Piece piece = pieceOf(from);
    if (from == pieceStart(piece.line, piece.index)) {
        if (piece.index == 0)
            return from - 1;
        --piece.index;
    }
    for (Position at = from;;) {
        const Laid& l = laid(piece);
        at = fromLayout(l,
                        l.layout->previousCursorPosition(toLayout(l, at), QTextLayout::SkipWords));
        const Position start = pieceStart(piece.line, piece.index);
        if (at > start || piece.index == 0 || !joined(start))
            return at;
        --piece.index;
    }
}

Position TextView::lineEdge(Position from, bool end) const {
    const ScreenLine s = screenLineOf(from);
    const Laid& l = laid(s.piece);
    const QTextLine line = l.layout->lineAt(s.sub);
    if (!line.isValid())
        return l.start;
    if (!end)
        return fromLayout(l, line.textStart());
    Position at = fromLayout(l, line.textStart() + line.textLength());
    // A line wrapped at a space ends before it, or End would go to the next line's start.
    if (s.sub + 1 < l.layout->lineCount() && at > l.start && QChar(m_store.at(at - 1)).isSpace())
        --at;
    return at;
}

Position TextView::moveVertically(Position from, int lines) {
    ScreenLine s = screenLineOf(from);
    if (m_wantedX < 0) {
        const Laid& l = laid(s.piece);
        const QTextLine line = l.layout->lineAt(s.sub);
        m_wantedX = line.isValid() ? line.cursorToX(toLayout(l, from)) : 0;
    }
    const ScreenLine start = s;
    s = stepped(s, lines);
    // Up on the first line and Down on the last leave the caret where it is: the column's place
    // in the line may be another position (where runs of both directions meet).
    if (s == start)
        return from;
    const Laid& l = laid(s.piece);
    const QTextLine line = l.layout->lineAt(s.sub);
    return line.isValid() ? fromLayout(l, line.xToCursor(m_wantedX)) : l.start;
}

bool TextView::isRightToLeft(Position position) const {
    const Piece piece = pieceOf(position);
    if (pieceCount(piece.line) > 1)
        return lineIsRightToLeft(piece.line);
    return laid(piece).layout->text().isRightToLeft();
}

bool TextView::lineIsRightToLeft(Position line) const {
    // A line with no strong character this far is taken as left to right.
    constexpr Position searched = 65536;
    const Position start = m_store.lineStart(line);
    const Position end = std::min(m_store.lineEnd(line), start + searched);
    int isolated = 0; // characters inside an isolate do not count
    for (Position at = start; at < end; ++at) {
        char32_t c = m_store.at(at);
        if (QChar::isHighSurrogate(c) && at + 1 < end && QChar::isLowSurrogate(m_store.at(at + 1)))
            c = QChar::surrogateToUcs4(char16_t(c), m_store.at(++at));
        switch (QChar::direction(c)) {
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
            ++isolated;
            break;
        case QChar::DirPDI:
            isolated = std::max(0, isolated - 1);
            break;
        case QChar::DirL:
            if (isolated == 0)
                return false;
            break;
        case QChar::DirR:
        case QChar::DirAL:
            if (isolated == 0)
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

qreal TextView::yOf(ScreenLine line) const {
    ScreenLine s = topScreenLine();
    qreal y = topY();
    if (line < s) {
        while (s != line) {
            s = *previous(s);
            y -= heightOf(s);
        }
        return y;
    }
    while (s != line) {
        y += heightOf(s);
        s = *next(s);
    }
    return y;
}

// A page down scrolls so that the line cut off at the bottom comes to the top, a page up by as
// much the other way, and the caret keeps its place on the screen, and its column.
Position TextView::pageMove(bool down) {
    ensureCaretVisible();
    const qreal room = viewport()->height();
    const ScreenLine top = topScreenLine();
    // The caret's place on the screen, kept through a run of pages.
    if (!m_pageYValid) {
        m_pageY = caretRect() ? caretRect()->top() : 0;
        m_pageMargin = topY();
    }
    qreal lastY = m_pageY;
    if (down) {
        qreal y = topY();
        ScreenLine s = top;
        for (;;) {
            const qreal h = heightOf(s);
            if (y + h > room) {
                setTop(s);
                break;
            }
            const auto after = next(s);
            if (!after) {
                lastY = room; // the caret goes to the last line
                break;
            }
            y += h;
            s = *after;
        }
    } else {
        qreal y = 0;
        ScreenLine s = top;
        for (;;) {
            const auto before = previous(s);
            if (!before) {
                if (top == s)
                    lastY = 0; // already at the top: the caret goes to the first line
                break;
            }
            const qreal h = heightOf(*before);
            if (y - h < -room)
                break;
            y -= h;
            s = *before;
        }
        setTop(s);
    }
    // Down, line by line as the Down key goes, to the first line whose top is below the caret's
    // old place, less the margin above the text that scrolled away (half a pixel for fractions
    // if none): by tops alone, a line a few pixels taller above (emoji, scripts) sends the caret
    // a line further than the text box. A line where the column finds the caret's own place
    // (the end of a line wrapped after a tab, say) ends the way, as in the box.
    const qreal slack = std::max<qreal>(m_pageMargin, 0.5);
    Position at = m_caret;
    for (;;) {
        const Position step = moveVertically(at, down ? 1 : -1);
        if (step == at)
            break;
        at = step;
        const qreal y = yOf(screenLineOf(at));
        if (down ? y > lastY - slack : y <= lastY)
            break;
    }
    return at;
}

void TextView::selectionChanged() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (m_caret != m_anchor && clipboard->supportsSelection()) {
        auto* primary =
            new SelectionData(m_store, std::min(m_caret, m_anchor), std::max(m_caret, m_anchor));
        m_primary = primary;
        clipboard->setMimeData(primary, QClipboard::Selection);
    }
}

void TextView::storeMoving(const std::shared_ptr<TextStore>& to) {
    if (SelectionData* primary = primaryOf(m_primary); primary && primary->reads(&m_store))
        primary->follow(to.get(), to);
}

void TextView::restartBlink() {
    m_caretShown = true;
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash >= 2)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
}

// Keys.

bool TextView::focusNextPrevChild(bool) {
    return false; // Tab types a tab
}

bool TextView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The window's shortcuts must not take the keys the text area answers.
        auto* key = static_cast<QKeyEvent*>(event);
        const auto is = [key](QKeySequence::StandardKey k) { return key->matches(k); };
        if (is(QKeySequence::Copy) || is(QKeySequence::Cut) || is(QKeySequence::Paste) ||
            is(QKeySequence::Undo) || is(QKeySequence::Redo) || is(QKeySequence::SelectAll) ||
            is(QKeySequence::Delete) || is(QKeySequence::DeleteStartOfWord) ||
            is(QKeySequence::DeleteEndOfWord) || is(QKeySequence::MoveToNextWord) ||
            is(QKeySequence::MoveToPreviousWord) || is(QKeySequence::MoveToStartOfDocument) ||
            is(QKeySequence::MoveToEndOfDocument) || is(QKeySequence::SelectNextWord) ||
            is(QKeySequence::SelectPreviousWord) || is(QKeySequence::SelectStartOfDocument) ||
            is(QKeySequence::SelectEndOfDocument) || key->key() == Qt::Key_Backspace ||
            (!key->text().isEmpty() && key->text().front().isPrint() &&
             !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))) {
            event->accept();
            return true;
        }
    }
    try {
        return QAbstractScrollArea::event(event);
    } catch (const std::bad_alloc&) {
        editFailed();
        return true;
    }
}

bool isAccessKey(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    return modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ControlModifier) &&
           !event.text().isEmpty() && event.text().front().isPrint();
}

void TextView::keyPressEvent(QKeyEvent* e) {
    if (isAccessKey(*e)) {
        e->ignore();
        return;
    }
    const Qt::KeyboardModifiers modifiers = e->modifiers();
    using K = QKeySequence;
    const Position selFrom = std::min(m_caret, m_anchor), selTo = std::max(m_caret, m_anchor);
    const bool hasSelection = selFrom != selTo;
    // A key that moves the caret ends what a double- or triple-click picked: a Shift+click then
    // extends from the caret. (The text box keeps it, and jumps back to that word.)
    const auto dropPicked = qScopeGuard([this, caret = m_caret, anchor = m_anchor] {
        if (m_caret != caret || m_anchor != anchor)
            m_picked.reset();
    });

    // Moves, each with and without Shift.
    std::optional<std::pair<Position, bool>> move; // where, and whether it keeps the column
    bool select = false;
    bool paging = false;
    const auto match = [&](K::StandardKey plain, K::StandardKey extend) {
        if (e->matches(plain))
            return true;
        if (e->matches(extend)) {
            select = true;
            return true;
        }
        return false;
    };
    // Right goes on in a left-to-right line and back in a right-to-left one.
    const bool rightToLeft = isRightToLeft(m_caret);
    if (match(K::MoveToNextChar, K::SelectNextChar))
        move = {hasSelection && !select ? (rightToLeft ? selFrom : selTo)
                                        : graphemeBoundary(m_caret, !rightToLeft),
                false};
    else if (match(K::MoveToPreviousChar, K::SelectPreviousChar))
        move = {hasSelection && !select ? (rightToLeft ? selTo : selFrom)
                                        : graphemeBoundary(m_caret, rightToLeft),
                false};
    else if (match(K::MoveToNextWord, K::SelectNextWord))
        move = {wordBoundary(m_caret, !rightToLeft), false};
    else if (match(K::MoveToPreviousWord, K::SelectPreviousWord))
        move = {wordBoundary(m_caret, rightToLeft), false};
    // Shift+Down on the last line selects to the end of the text, Shift+Up on the first to its
    // start.
    else if (match(K::MoveToNextLine, K::SelectNextLine))
        move = {select && !next(screenLineOf(m_caret)) ? m_store.size()
                                                       : moveVertically(m_caret, 1),
                true};
    else if (match(K::MoveToPreviousLine, K::SelectPreviousLine))
        move = {select && !previous(screenLineOf(m_caret)) ? 0 : moveVertically(m_caret, -1), true};
    else if (match(K::MoveToStartOfLine, K::SelectStartOfLine))
        move = {lineEdge(m_caret, false), false};
    else if (match(K::MoveToEndOfLine, K::SelectEndOfLine))
        move = {lineEdge(m_caret, true), false};
    else if (match(K::MoveToStartOfDocument, K::SelectStartOfDocument))
        move = {0, false};
    else if (match(K::MoveToEndOfDocument, K::SelectEndOfDocument))
        move = {m_store.size(), false};
    else if ((paging = match(K::MoveToNextPage, K::SelectNextPage)))
        move = {pageMove(true), true};
    else if ((paging = match(K::MoveToPreviousPage, K::SelectPreviousPage)))
        move = {pageMove(false), true};
    if (move) {
        // Up, Down and the page keys, with no line to go to, leave the selection as it is.
        if (move->second && move->first == m_caret) {
            ensureCaretVisible();
            m_pageYValid = paging;
            // The X selection is claimed even so, but by a page key only with Shift.
            if (!paging || select)
                selectionChanged();
            return;
        }
        moveTo(move->first, select, move->second);
        m_pageYValid = paging;
        return;
    }

    // Backspace and Delete set the column Up and Down keep to the caret's, even with nothing to
    // delete, as in the text box.
    if (e->key() == Qt::Key_Backspace && !(modifiers & ~Qt::ShiftModifier)) {
        m_wantedX = -1;
        if (hasSelection) {
            deleteSelection();
        } else if (m_caret > 0) {
            // One code point back, as a QTextCursor deletes: a mark typed last goes alone.
            Position from = m_caret - 1;
            if (from > 0 && QChar::isLowSurrogate(m_store.at(from)) &&
                QChar::isHighSurrogate(m_store.at(from - 1)))
                --from;
            replace(from, m_caret - from, QString(), Edit::DeletedBack);
        }
    } else if (e->matches(K::Cut)) {
        cut();
    } else if (e->matches(K::Copy)) {
        copy();
        e->accept();
        return;
    } else if (e->matches(K::Paste)) {
        paste(QClipboard::Clipboard);
    } else if (e->matches(K::Undo)) {
        undo();
    } else if (e->matches(K::Redo)) {
        redo();
    } else if (e->matches(K::SelectAll)) {
        selectAll();
    } else if (e->matches(K::Delete)) {
        m_wantedX = -1;
        if (hasSelection)
            deleteSelection();
        else
            replace(m_caret, graphemeBoundary(m_caret, true) - m_caret, QString(),
                    Edit::DeletedForward);
    } else if (e->matches(K::DeleteStartOfWord)) {
        if (hasSelection)
            deleteSelection();
        else {
            const Position from = wordBoundary(m_caret, false);
            replace(from, m_caret - from, QString(), Edit::Other);
        }
    } else if (e->matches(K::DeleteEndOfWord)) {
        if (hasSelection)
            deleteSelection();
        else
            replace(m_caret, wordBoundary(m_caret, true) - m_caret, QString(), Edit::Other);
    } else if (e->matches(K::InsertParagraphSeparator)) {
        const Position from = selFrom;
        replace(from, selTo - selFrom, QStringLiteral("\n"), Edit::Other);
    } else if (e->matches(K::InsertLineSeparator)) {
        insertTyped(QStringLiteral("\n"));
    } else if (const QString typed = e->text(); typesText(typed, modifiers)) {
        insertTyped(typed);
    } else {
        e->ignore();
        return;
    }
    // Every key answered but Copy claims the X selection for what is selected after it, as in
    // the text box: even an Undo with nothing to undo takes it back from another program.
    selectionChanged();
    e->accept();
}

// Mouse.

void TextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const Position at = positionAt(event->position());
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    // A third click, soon after a double-click and where it was, selects the line and its break.
    if (m_doubleClicked.isValid() &&
        !m_doubleClicked.hasExpired(QApplication::doubleClickInterval()) &&
        (event->position().toPoint() - m_doubleClickPoint).manhattanLength() <
            QApplication::startDragDistance()) {
        m_doubleClicked.invalidate();
        const Position line = m_store.lineOf(m_caret);
        m_anchor = m_store.lineStart(line);
        moveTo(std::min(m_store.lineEnd(line) + 1, m_store.size()), true);
        if (m_anchor != m_caret)
            m_picked = Picked{m_anchor, m_caret, true};
        return;
    }
    // A press in the selection may start dragging it elsewhere.
    if (!shift && m_caret != m_anchor && at >= std::min(m_caret, m_anchor) &&
        at < std::max(m_caret, m_anchor)) {
        m_dragStart = event->position().toPoint();
        m_mightDrag = true;
        return;
    }
    // A click elsewhere ends what a double- or triple-click picked; one at the selection's end,
    // which the text box takes for a click in it, keeps it.
    if (!shift && !(m_caret != m_anchor && at >= std::min(m_caret, m_anchor) &&
                    at <= std::max(m_caret, m_anchor)))
        m_picked.reset();
    if (shift && m_picked)
        extendPicked(at, event->position().x());
    else
        moveTo(at, shift);
    m_dragging = true;
}

void TextView::mouseMoveEvent(QMouseEvent* event) {
    if (m_mightDrag) {
        if ((event->position().toPoint() - m_dragStart).manhattanLength() >=
            QApplication::startDragDistance()) {
            m_mightDrag = false;
            startDrag();
        }
        return;
    }
    if (!m_dragging)
        return;
    m_dragPoint = event->position().toPoint();
    const bool outside = m_dragPoint.y() < 0 || m_dragPoint.y() >= viewport()->height();
    if (outside && !m_dragScroll.isActive())
        m_dragScroll.start(50, this);
    else if (!outside)
        m_dragScroll.stop();
    // Within the view a drag does not scroll, as in the text box: past its edges the timer does.
    moveTo(positionAt(m_dragPoint), true, false, outside);
}

void TextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        // Where it was clicked is on screen, and the view stays where it is, as in the text box.
        moveTo(positionAt(event->position()), false, false, false);
        const ScreenLine top = topScreenLine();
        paste(QClipboard::Selection);
        setTop(top);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (std::exchange(m_mightDrag, false)) {
        // A click in the selection, no drag.
        moveTo(positionAt(event->position()), false, false, false);
        return;
    }
    m_dragging = false;
    m_dragScroll.stop();
    selectionChanged();
}

// Drag and drop, of plain text as the clipboard keys take it.

void TextView::startDrag() {
    const Position from = std::min(m_caret, m_anchor), to = std::max(m_caret, m_anchor);
    auto* mime = new QMimeData;
    mime->setText(selText());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // A move within the view was made by its drop; a move elsewhere takes the text away here.
    if (action == Qt::MoveAction && drag->target() != viewport() && drag->target() != this &&
        m_store.size() >= to)
        replace(from, to - from, QString(), Edit::Other);
}

void TextView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->text().isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void TextView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->text().isEmpty()) {
        event->ignore();
        return;
    }
    m_dropAt = positionAt(event->position());
    viewport()->update();
    event->acceptProposedAction();
}

void TextView::dragLeaveEvent(QDragLeaveEvent*) {
    m_dropAt = -1;
    viewport()->update();
}

void TextView::dropEvent(QDropEvent* event) {
    m_dropAt = -1;
    const QString text = TextView::normalizedLineBreaks(event->mimeData()->text());
    if (text.isEmpty()) {
        event->ignore();
        return;
    }
    if (const QString refusal = tooLargeToInsert(text); !refusal.isEmpty()) {
        event->ignore();
        viewport()->update();
        MsgBox(window(), refusal);
        return;
    }
    Position at = positionAt(event->position());
    const Position from = std::min(m_caret, m_anchor), to = std::max(m_caret, m_anchor);
    const bool fromHere = event->source() == this;
    if (fromHere && at >= from && at <= to) {
        event->ignore(); // onto itself: nothing moves
        viewport()->update();
        return;
    }
    Qt::DropAction action = event->proposedAction();
    if (fromHere && event->possibleActions().testFlag(Qt::MoveAction) &&
        !event->modifiers().testFlag(Qt::ControlModifier)) {
        action = Qt::MoveAction;
        replace(from, to - from, QString(), Edit::Other);
        if (at > to)
            at -= to - from;
    }
    replace(at, 0, text, Edit::Other);
    m_anchor = at;
    moveTo(at + text.size(), true);
    event->setDropAction(action);
    event->accept();
    activateWindow();
    setFocus();
}

std::pair<Position, Position> TextView::wordAt(Position at) const {
    const Position line = m_store.lineOf(at);
    const Position lineStart = m_store.lineStart(line), lineEnd = m_store.lineEnd(line);
    // The word as the text box finds it: back to where Ctrl+Left would go from just after the
    // click, then on over letters up to a space or a mark such as '.', or over a run of marks.
    // In a long line the word may run over the pieces it is laid out in.
    const auto isSpace = [&](Position i) { return QChar(m_store.at(i)).isSpace(); };
    const auto isMark = [&](Position i) {
        return QStringView(u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\").contains(QChar(m_store.at(i)));
    };
    Position from = at;
    if (from > lineStart && !(from == lineEnd && (isSpace(from - 1) || isMark(from - 1))))
        from = wordBoundary(std::min(from + 1, lineEnd), false);
    Position to = from;
    if (to < lineEnd && isMark(to))
        while (to < lineEnd && isMark(to))
            ++to;
    else
        while (to < lineEnd && !isSpace(to) && !isMark(to))
            ++to;
    return {from, to};
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const auto [from, to] = wordAt(positionAt(event->position()));
    m_anchor = from;
    moveTo(to, true, false, false);
    m_picked.reset();
    if (from != to)
        m_picked = Picked{from, to, false};
    m_dragging = false;
    m_doubleClicked.start();
    m_doubleClickPoint = event->position().toPoint();
}

void TextView::extendPicked(Position at, qreal x) {
    const Picked picked = *m_picked;
    if (at >= picked.from && at <= picked.to) {
        m_anchor = picked.from;
        moveTo(picked.to, true);
        return;
    }
    const bool back = at < picked.from;
    Position to = at;
    if (picked.lines) {
        const Position line = m_store.lineOf(at);
        to = back ? m_store.lineStart(line) : std::min(m_store.lineEnd(line) + 1, m_store.size());
    } else {
        // As in the text box: to the nearer end of the word clicked, and nothing at all off a
        // word, or on one that wraps onto the next screen line.
        const auto [from, end] = wordAt(at);
        const ScreenLine s = screenLineOf(from);
        if (from == end || screenLineOf(end) != s)
            return;
        const Laid& l = laid(s.piece);
        const QTextLine line = l.layout->lineAt(s.sub);
        const qreal fromX = margin + line.cursorToX(toLayout(l, from));
        const qreal endX = margin + line.cursorToX(toLayout(l, end));
        if (x < fromX || x > endX)
            return;
        to = x - fromX < endX - x ? from : end;
    }
    m_anchor = back ? picked.to : picked.from;
    moveTo(to, true);
}

void TextView::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y();
    if (steps == 0) {
        event->ignore();
        return;
    }
    scrollByScreenLines(-steps * QApplication::wheelScrollLines() / 120);
    event->accept();
}

void TextView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_blink.timerId()) {
        m_caretShown = !m_caretShown;
        if (const auto rect = caretRect())
            viewport()->update(rect->toAlignedRect().adjusted(-2, 0, 2, 0));
    } else if (event->timerId() == m_dragScroll.timerId()) {
        scrollByScreenLines(m_dragPoint.y() < 0 ? -1 : 1);
        moveTo(positionAt(m_dragPoint), true);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TextView::focusInEvent(QFocusEvent* event) {
    restartBlink();
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void TextView::focusOutEvent(QFocusEvent* event) {
    m_blink.stop();
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

QMenu* TextView::createContextMenu() {
    auto* menu = new QMenu(this);
    const bool hasSelection = m_caret != m_anchor;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    const auto add = [&](const QString& text, QKeySequence::StandardKey key, bool enabled,
                         auto action) {
        QAction* a = menu->addAction(text, this, [this, action] {
            try {
                action();
            } catch (const std::bad_alloc&) {
                editFailed();
            }
        });
        a->setShortcut(key);
        a->setEnabled(enabled);
    };
    add(tr("&Undo"), QKeySequence::Undo, !m_undo.empty(), [this] { undo(); });
    add(tr("&Redo"), QKeySequence::Redo, !m_redo.empty(), [this] { redo(); });
    menu->addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, hasSelection, [this] { cut(); });
    add(tr("&Copy"), QKeySequence::Copy, hasSelection, [this] { copy(); });
    add(tr("&Paste"), QKeySequence::Paste, mime && !mime->text().isEmpty(),
        [this] { paste(QClipboard::Clipboard); });
    add(tr("Delete"), QKeySequence::UnknownKey, hasSelection, [this] { deleteSelection(); });
    menu->addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, m_store.size() > 0, [this] { selectAll(); });
    return menu;
}

void TextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Input methods.

void TextView::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    // Composing over a selection takes the selection away first, as in the text box; a commit
    // alone replaces it.
    const bool replacing = event->replacementLength() > 0 || event->replacementStart() != 0;
    if (m_caret != m_anchor && (commit.isEmpty() || replacing) &&
        (replacing || event->preeditString() != m_preedit))
        deleteSelection();
    if (!commit.isEmpty() || event->replacementLength() > 0) {
        Position from = std::min(m_caret, m_anchor), to = std::max(m_caret, m_anchor);
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            from = std::clamp<Position>(m_caret + event->replacementStart(), 0, m_store.size());
            to = std::min<Position>(from + event->replacementLength(), m_store.size());
        }
        m_preedit.clear();
        forgetFrom(nominalPiece(m_caret).line, nominalPiece(m_caret).index);
        // A step of Undo of its own, which typing next to it joins, as in the text box.
        replace(from, to - from, TextView::normalizedLineBreaks(commit), Edit::Other);
    }
    // The preedit text wraps with the piece it is in, and moves the pieces after it.
    const Piece piece = nominalPiece(m_caret);
    forgetFrom(piece.line, piece.index);
    m_preedit = event->preeditString();
    m_preeditCursor = int(m_preedit.size());
    for (const QInputMethodEvent::Attribute& a : event->attributes())
        if (a.type == QInputMethodEvent::Cursor)
            m_preeditCursor = a.start;
    forgetFrom(piece.line, piece.index);
    ensureCaretVisible();
    viewport()->update();
    event->accept();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const {
    // What the input method sees of the text: the caret's line, or a stretch of a long one.
    constexpr Position around = 512;
    const Position line = m_store.lineOf(m_caret);
    const Position from = std::max(m_store.lineStart(line), m_caret - around);
    const Position to = std::min(m_store.lineEnd(line), m_caret + around);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImCursorRectangle: {
        const QRectF rect = caretRect().value_or(QRectF());
        return rect.translated(viewport()->pos());
    }
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return int(m_caret - from);
    case Qt::ImAnchorPosition:
        return int(std::clamp(m_anchor, from, to) - from);
    case Qt::ImAbsolutePosition:
        return qlonglong(m_caret);
    case Qt::ImSurroundingText:
        return toQString(m_store.text(from, to - from));
    case Qt::ImTextBeforeCursor:
        return toQString(m_store.text(from, m_caret - from));
    case Qt::ImTextAfterCursor:
        return toQString(m_store.text(m_caret, to - m_caret));
    case Qt::ImCurrentSelection: {
        const Position a = std::clamp(m_anchor, from, to);
        return toQString(m_store.text(std::min(a, m_caret), std::abs(a - m_caret)));
    }
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// Out of memory.

bool TextView::viewportEvent(QEvent* event) {
    // Mouse actions and drops edit too.
    try {
        return QAbstractScrollArea::viewportEvent(event);
    } catch (const std::bad_alloc&) {
        editFailed();
        return true;
    }
}

void TextView::editFailed() {
    // The history may hold a step that did not happen.
    m_undo.clear();
    m_redo.clear();
    changedThroughout();
    emit Change();
    // Told once the edit has unwound, not from inside it.
    QTimer::singleShot(0, this, [this] {
        MsgBox(window(), QStringLiteral("There was not enough memory for that edit. The text "
                                        "shown is kept as it is."));
    });
}

void TextView::changedThroughout() {
    m_pending = Span{0, 0, m_store.size()};
    m_pendingWhole = true;
}

QString TextView::tooLargeToInsert(const QString& text) const {
    const auto lines = std::uint64_t(std::count(text.cbegin(), text.cend(), u'\n')) + 1;
    MemoryNeed need = textBoxNeed(std::uint64_t(text.size()), lines);
    // A copy of the text that outgrows its storage moves to storage of twice the size while the
    // old is still held: the buffer's copy does (std::u16string), at 2 bytes a character.
    const auto regrown = 4 * std::uint64_t(m_store.size() + 1 + text.size());
    need.resident += regrown;
    need.address += regrown;
    const auto room = tooLittleRoom(need, {});
    if (!room)
        return QString();
    return QStringLiteral("The text could not be pasted: ") +
           shortage(lines, std::uint64_t(text.size()), *room);
}

QString TextView::normalizedLineBreaks(QString text) {
    // Most texts have no other break: one search spares a copy of a large text.
    if (std::none_of(text.cbegin(), text.cend(),
                     [](QChar c) { return c == u'\r' || richtext::isTextAreaBreak(c.unicode()); }))
        return text;
    text.resize(qsizetype(richtext::normalizeLineBreaks(reinterpret_cast<char16_t*>(text.data()),
                                                        std::size_t(text.size()),
                                                        richtext::isTextAreaBreak)));
    return text;
}

} // namespace forms
