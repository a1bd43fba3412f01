#include "plain_text_box.h"

#include "line_breaks.h"
#include "memory.h"
#include "message_box.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QtMath>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

namespace forms {

namespace {

// What a QPlainTextEdit takes to keep an emptied text for Ctrl+Z.
// bench_open_memory --new: File > New, which keeps the text for undo, after an Open of
//     4,000,000 × 0       32 B a line resident     52 B a line of address space
//     1,000,000 × 49      64 B a line               0
// and, in a bare QPlainTextEdit, up to 104 B a line of address space.
MemoryNeed undoOfEmptyingNeed(std::uint64_t lines) {
    return {.resident = 70 * lines, .address = 110 * lines};
}

// Every break as the buffer holds it, '\n'.
QString withNewlines(QString text) {
    text.resize(qsizetype(richtext::normalizeLineBreaks(reinterpret_cast<char16_t*>(text.data()),
                                                        std::size_t(text.size()),
                                                        richtext::isTextAreaBreak)));
    return text;
}

// Qt drops a block's shaped text once it is laid out, and shapes the whole block again (every
// character, not just one line's) whenever it must find the caret or paint a line of it: at each
// blink of the caret, half a second apart. In a line of 1,000,000 characters a blink kept the
// event loop for 215 ms (bench_long_line, "idle stall"), in one of 100,000,000 for longer than
// the blink's period, so that the window never answered again. The caret's block keeps its
// shaped text instead when it is longer than this (a blink then takes 10 ms): what its layout
// took at its peak, some 37 bytes a character. Below this a blink costs under 20 ms.
constexpr int keptLayoutLength = 100'000;

// The lines of the box's blocks, laid out as QPlainTextDocumentLayout lays them out, but without
// its bookkeeping of the widest line. Whenever the line it holds for the widest gets narrower,
// that layout visits every block of the document to find the next widest (giving each a
// QTextLayout on the way): in a document of 200,000 lines, a few milliseconds of a typed key, at
// each key that rewraps the line the caret is in, and a layout object per line after the first
// paint. The box wraps at its width and has no horizontal scroll bar, so the document's width is
// needed only as a bound: the widest line laid out since the text was set, which only grows.
class LineLayout : public QPlainTextDocumentLayout {
public:
    explicit LineLayout(QTextDocument* document)
        : QPlainTextDocumentLayout(document)
        , m_blockCount(document->blockCount()) {}

    void forgetWidest() { m_widest = 0; }

    QSizeF documentSize() const override {
        return {std::max(m_widest, wrapWidth()), qreal(document()->lineCount())};
    }

    QRectF blockBoundingRect(const QTextBlock& block) const override {
        if (block.isValid() && block.layout()->lineCount() == 0 &&
            const_cast<LineLayout*>(this)->layOut(block))
            const_cast<LineLayout*>(this)->sizeChangedLater();
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    }

protected:
    void documentChanged(int from, int removed, int added) override {
        // An edit within one block lays out that block alone; any other change goes to Qt's
        // layout, which drops the layouts of the blocks it touched and lays them out anew as
        // they are shown.
        QTextDocument* const doc = document();
        const QTextBlock block = doc->findBlock(from);
        if (doc->blockCount() != m_blockCount || !block.isValid() || block.length() == 0 ||
            block != doc->findBlock(std::max(0, from + removed + added - 1))) {
            QPlainTextDocumentLayout::documentChanged(from, removed, added);
            m_blockCount = doc->blockCount();
            return;
        }
        // A block new to the layout (a text just set) has no height yet; asking for it would lay
        // the block out twice, which for a long line is most of the time an Open takes.
        const qreal oldHeight =
            block.layout()->lineCount() > 0 ? blockBoundingRect(block).height() : -1;
        const bool sizeChanged = layOut(block);
        if (blockBoundingRect(block).height() == oldHeight) {
            emit updateBlock(block);
            return;
        }
        if (sizeChanged)
            emit documentSizeChanged(documentSize());
        emit update(QRectF(0., -doc->documentMargin(), 1e9, 1e9)); // what follows moved
    }

private:
    // The width the view gave the layout, which Qt keeps to itself but for this (the frame is as
    // wide as the view, or as the widest line Qt's own layout saw, which it never lays out here).
    qreal wrapWidth() const { return frameBoundingRect(nullptr).width(); }

    // Breaks the block into lines of the box's width; true when the document's line count or
    // its width changed.
    bool layOut(const QTextBlock& block) {
        QTextDocument* const doc = document();
        const qreal margin = doc->documentMargin();
        const QTextOption option = doc->defaultTextOption();
        qreal width = wrapWidth() > 0 ? wrapWidth() : qreal(INT_MAX);
        width -= 2 * margin;
        if (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
            width -=
                qCeil(QFontMetricsF(block.charFormat().font()).horizontalAdvance(QChar(0x21B5)));

        QTextLayout* const layout = block.layout();
        layout->setTextOption(option);
        layout->beginLayout();
        qreal y = 0, widest = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(width);
            line.setPosition(QPointF(margin, y));
            y += line.height() + (line.leading() < 0 ? qCeil(line.leading()) : 0);
            widest = std::max(widest, line.naturalTextWidth() + 2 * margin);
        }
        layout->endLayout();

        const int lines = doc->lineCount();
        const_cast<QTextBlock&>(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
        const bool wider = widest > m_widest;
        m_widest = std::max(m_widest, widest);
        return wider || doc->lineCount() != lines;
    }

    // Layouts asked for while the view measures the document (for its scroll bar) must not
    // make it measure again from inside: it hears of the new size once it is done.
    void sizeChangedLater() {
        if (std::exchange(m_sizeChangePending, true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_sizeChangePending = false;
                emit documentSizeChanged(documentSize());
            },
            Qt::QueuedConnection);
    }

    int m_blockCount;
    qreal m_widest = 0;
    bool m_sizeChangePending = false;
};

} // namespace

PlainTextBox::PlainTextBox(QWidget* parent)
    : QPlainTextEdit(parent) {
    auto* doc = new QTextDocument(this);
    auto* layout = new LineLayout(doc);
    layout->setPaintDevice(viewport());
    doc->setDocumentLayout(layout);
    doc->setDefaultFont(font());
    setDocument(doc);
    connect(document(), &QTextDocument::contentsChange, this, &PlainTextBox::recordChange);
    connect(this, &QPlainTextEdit::textChanged, this, &PlainTextBox::Change);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &PlainTextBox::keepCaretLineShaped);
}

void PlainTextBox::keepCaretLineShaped() {
    const QTextBlock block = textCursor().block();
    const int kept = block.length() > keptLayoutLength ? block.blockNumber() : -1;
    // By number, as a block may be gone by now: at worst another block loses its cache.
    if (kept != m_shapedBlock) {
        if (const QTextBlock old = document()->findBlockByNumber(m_shapedBlock); old.isValid())
            old.layout()->setCacheEnabled(false);
    }
    // Asked each time: a new text, or an edit that joins blocks, gives the block a new layout.
    if (kept >= 0 && !block.layout()->cacheEnabled())
        block.layout()->setCacheEnabled(true);
    m_shapedBlock = kept;
}

QString PlainTextBox::text() const {
    // toPlainText() would also turn no-break spaces into spaces.
    return withNewlines(document()->toRawText());
}

void PlainTextBox::setText(const QString& text) {
    const QString normalized = TextView::normalizedLineBreaks(text);
    m_settingText = &normalized;
    // QPlainTextEdit::setPlainText() would then give every character the caret's format, a second
    // pass over the whole text that costs a large document a tenth of its time. A plain text box
    // has one format throughout, so the document alone takes the text; the caret goes back to the
    // start as there.
    static_cast<LineLayout*>(document()->documentLayout())->forgetWidest();
    if (normalized.isEmpty() && !document()->isEmpty() &&
        !tooLittleRoom(undoOfEmptyingNeed(std::uint64_t(document()->blockCount())), {})) {
        // Emptying throws the text away with nothing asked first: one undoable edit keeps it a
        // Ctrl+Z away, unless keeping it would exhaust the memory. Any other text replaces the
        // history too, as a second copy of a large document would double its memory.
        QTextCursor all(document());
        all.select(QTextCursor::Document);
        all.removeSelectedText();
    } else {
        document()->setPlainText(normalized);
    }
    document()->setModified(false);
    setTextCursor(QTextCursor(document()));
    m_settingText = nullptr;
    keepCaretLineShaped(); // the caret may not have moved, but its block is new
}

QString PlainTextBox::selText() const {
    return withNewlines(textCursor().selectedText());
}

void PlainTextBox::setSelText(const QString& text) {
    textCursor().insertText(TextView::normalizedLineBreaks(text));
}

void PlainTextBox::changedThroughout() {
    m_pending = Span{0, m_length + 1, document()->characterCount()};
}

void PlainTextBox::editFailed() {
    changedThroughout();
    emit Change();
    // Told once the edit has unwound, not from inside it.
    QTimer::singleShot(0, this, [this] {
        MsgBox(window(), QStringLiteral("There was not enough memory for that edit. The text "
                                        "shown is kept as it is."));
    });
}

void PlainTextBox::keyPressEvent(QKeyEvent* event) {
    if (isAccessKey(*event)) {
        event->ignore();
        return;
    }
    try {
        QPlainTextEdit::keyPressEvent(event);
    } catch (const std::bad_alloc&) {
        editFailed();
    }
}

QMimeData* PlainTextBox::createMimeDataFromSelection() const {
    auto* mime = new QMimeData;
    mime->setText(selText());
    return mime;
}

// Not hasText(): it misses text offered only as "text/plain;charset=utf-8", which text() reads.
bool PlainTextBox::canInsertFromMimeData(const QMimeData* source) const {
    return !source->text().isEmpty();
}

void PlainTextBox::insertFromMimeData(const QMimeData* source) {
    try {
        const QString text = TextView::normalizedLineBreaks(source->text());
        if (text.isEmpty())
            return;
        textCursor().insertText(text);
    } catch (const std::bad_alloc&) {
        editFailed();
    }
}

void PlainTextBox::recordChange(int position, int removed, int added) {
    // One Change may follow several edits (setting the text clears, then inserts), and the
    // document is in its final state by the time each is reported: merge them into one span.
    if (!m_pending) {
        m_pending = Span{position, removed, added};
        return;
    }
    Span& span = *m_pending;
    const qsizetype from = std::min<qsizetype>(span.from, position);
    const qsizetype end = std::max<qsizetype>(span.from + span.newLength, position + removed);
    span.oldLength = end - span.newLength + span.oldLength - from;
    span.newLength = end - from - removed + added;
    span.from = from;
}

std::optional<TextChange> PlainTextBox::takeChange() {
    if (!m_pending)
        return std::nullopt;
    const Span span = *std::exchange(m_pending, std::nullopt);
    const qsizetype newLength = document()->characterCount() - 1;

    // What follows the span is unchanged. It ends with the closing paragraph mark, which is no
    // part of the text, unless the span took the mark in.
    const qsizetype keptAfter = std::max<qsizetype>(m_length - span.from - span.oldLength, 0);
    TextChange change{span.from, m_length - span.from - keptAfter, {}};
    const qsizetype added = newLength - span.from - keptAfter;
    m_length = newLength;

    if (m_settingText && span.from == 0 && added == m_settingText->size()) {
        change.removed = TextChange::toEnd;
        change.inserted = *m_settingText; // the whole text was just set: no need to read it back
    } else if (added > 0) {
        QTextCursor cursor(document());
        cursor.setPosition(int(span.from));
        cursor.setPosition(int(span.from + added), QTextCursor::KeepAnchor);
        change.inserted = withNewlines(cursor.selectedText());
    }
    return change;
}

} // namespace forms
