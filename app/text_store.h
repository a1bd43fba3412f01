// The text a text view shows, and where each of its lines starts, in plain C++: UTF-16 units in
// bounded blocks with a sparse index of line starts that every edit keeps up to date, so that
// finding a line, or the line of a position, scans a bounded stretch of the text at most.
#pragma once

#include "block_vector.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace forms {

// The text and the index keep their elements in bounded blocks: an edit anywhere in a text of
// any size moves a block's worth of units at most.
using TextUnits = richtext::BlockVector<char16_t>;

// A line that the index of a TextStore names, and where it starts.
struct LineMark {
    std::int64_t line;
    std::int64_t start;
};

// Picks, from the starts of a run of lines given in order, those the index keeps: the lines
// between two marks span at most `TextStore::blockUnits` units, or are a single line. Finding a
// line then scans at most that many units from a mark, and a text of long lines takes one mark a
// line at most.
class LineMarker {
public:
    // Starts after `first`, which is one of the marks picked when `kept`, or is kept already.
    explicit LineMarker(LineMark first, bool kept = false)
        : m_block(first)
        , m_last(first) {
        if (kept)
            keep(first);
    }

    // The next line starts at `start`.
    void add(std::int64_t start);
    // The run ends at `end`: the start of a kept line or the end of the text.
    void finish(std::int64_t end);
    // Room for `count` marks in all, taken at once.
    void reserve(std::size_t count);

    // The marks picked, in order.
    const LineMark* marks() const noexcept { return m_marks.get(); }
    std::size_t count() const noexcept { return m_count; }
    std::int64_t lastLine() const noexcept { return m_last.line; }
    // The marks picked so far moved to the end of `marks`; the marker goes on from there.
    void moveTo(richtext::BlockVector<LineMark>& marks) {
        marks.append(m_marks.get(), m_count);
        m_count = 0;
    }

private:
    void keep(LineMark mark) {
        if (m_count == m_capacity)
            reserve(std::max<std::size_t>(16, 2 * m_capacity));
        m_marks[m_count++] = mark;
        m_block = mark;
    }

    LineMark m_block; // the current block's first line
    LineMark m_last;  // the last line started
    std::unique_ptr<LineMark[]> m_marks;
    std::size_t m_count = 0, m_capacity = 0;
};

// UTF-16 text whose line breaks are all '\n', and the start of each line. Positions count UTF-16
// units, a line break as one; line n starts just after the n-th break.
class TextStore {
public:
    using Position = std::int64_t;
    // The most units the index leaves between two marks, unless they are one line apart.
    static constexpr Position blockUnits = 256;

    TextStore();
    // Takes text whose breaks are already '\n'.
    explicit TextStore(std::u16string_view text);
    // A copy of a text kept in blocks of any size, a run at a time.
    template <std::size_t B> explicit TextStore(const richtext::BlockVector<char16_t, B>& text) {
        text.forEachRun(0, text.size(),
                        [this](const char16_t* first, const char16_t* last, std::size_t) {
                            m_text.append(first, std::size_t(last - first));
                            return true;
                        });
        indexText();
    }

    Position size() const noexcept { return Position(m_text.size()); }
    char16_t at(Position position) const noexcept { return m_text[std::size_t(position)]; }
    std::u16string text(Position from, Position count) const;
    std::u16string text() const { return text(0, size()); }
    void copy(Position from, Position count, char16_t* out) const noexcept {
        m_text.copy(std::size_t(from), std::size_t(count), out);
    }

    Position lineCount() const noexcept { return m_lineCount; }
    Position lineStart(Position line) const noexcept;
    // Where the line's text ends: at its break, or at the end of the text for the last line.
    Position lineEnd(Position line) const noexcept {
        return line + 1 < lineCount() ? lineStart(line + 1) - 1 : size();
    }
    // The line that holds `position` (the last line for the end of the text).
    Position lineOf(Position position) const noexcept;

    // Replaces `removed` units at `position` with `inserted`, whose breaks must be '\n'.
    void replace(Position position, Position removed, std::u16string_view inserted);

private:
    friend class TextLoader;
    TextStore(TextUnits text, richtext::BlockVector<LineMark> marks, Position lines);
    // Indexes the text held, one run at a time.
    void indexText();

    std::size_t markCount() const noexcept { return m_marks.size(); }
    LineMark mark(std::size_t i) const noexcept { return shifted(i, m_marks[i]); }
    LineMark shifted(std::size_t i, LineMark stored) const noexcept {
        return Position(i) > m_stepMark
                   ? LineMark{stored.line + m_stepLines, stored.start + m_stepUnits}
                   : stored;
    }
    // Where the block of mark `i` ends: at the next mark, or at the end of the text.
    Position blockEnd(std::size_t i) const noexcept {
        return i + 1 < markCount() ? mark(i + 1).start : size();
    }
    // Whether the block of mark `i` is one line, whatever its length.
    bool oneLine(std::size_t i) const noexcept {
        return (i + 1 < markCount() ? mark(i + 1).line : m_lineCount) == mark(i).line + 1;
    }
    // The last mark at or before `position`, and the last mark of a line at or before `line`.
    std::size_t markAt(Position position) const noexcept;
    std::size_t markOfLine(Position line) const noexcept;
    // The units in [from, to) that are breaks: their count, and each in turn.
    Position breaksIn(Position from, Position to) const noexcept;
    template <class F> void forEachBreak(Position from, Position to, F f) const;

    // Moves the pending shift so that it applies to the marks after `mark` only.
    void moveStep(std::size_t mark) noexcept;

    TextUnits m_text;
    // The index: the first line of each block of lines, with its start, both as stored; those of
    // the marks after m_stepMark are still to be shifted by m_stepLines and m_stepUnits. An edit
    // shifts every mark after it, but only the marks between it and the previous edit are
    // touched: typing in one place costs the same in a text of any length.
    richtext::BlockVector<LineMark> m_marks;
    Position m_stepMark = 0;
    Position m_stepLines = 0;
    Position m_stepUnits = 0;
    Position m_lineCount = 1;
};

// Reads UTF-8 a piece at a time into a TextStore, so that a large file can be read in steps:
// each piece is decoded (what is not UTF-8 becomes U+FFFD), its line breaks made '\n' as the
// text box reads them (CRLF, CR, U+2028, U+2029), and its line starts indexed in the same pass.
class TextLoader {
public:
    TextLoader() = default;

    void append(std::string_view utf8);
    // The text read; the loader is then empty.
    TextStore finish();

private:
    void put(char16_t unit);
    // The block being filled goes to the text, and a new one takes its place.
    void nextBlock();
    TextStore::Position at() const noexcept { return TextStore::Position(m_text.size() + m_size); }

    TextUnits m_text;
    std::unique_ptr<char16_t[]> m_block = TextUnits::newBlock(); // filled, m_size of it
    std::size_t m_size = 0;
    richtext::BlockVector<LineMark> m_marks;
    LineMarker m_marker{{0, 0}, true};
    std::string m_partial;    // the bytes of a character that the last piece cut short
    std::u16string m_decoded; // the current piece as UTF-16
    bool m_afterCr = false;   // the last unit taken was a CR: a LF that follows is its pair
};

// Reads a UTF-8 file whole; nothing when it cannot be read.
std::optional<TextStore> loadUtf8File(const std::string& path);

} // namespace forms
