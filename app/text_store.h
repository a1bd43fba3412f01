// The text a text view shows, and where each of its lines starts, in plain C++: a gap buffer of
// UTF-16 units with an index of line starts that every edit keeps up to date, so that finding a
// line, or the line of a position, never scans the text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace forms {

// Asks the system to back a large block with huge pages, so that filling it faults once every
// two megabytes rather than every four kilobytes.
void preferHugePages(void* block, std::size_t bytes) noexcept;

template <class T> std::unique_ptr<T[]> allocateUnits(std::size_t count) {
    auto units = std::make_unique_for_overwrite<T[]>(count);
    preferHugePages(units.get(), count * sizeof(T));
    return units;
}

// A sequence with a run of unused room (the gap) at the place of the last edit: edits near the
// last one move only what lies between them. The room is allocated but not written until used,
// so a large gap costs address space, not memory.
template <class T> class GapVector {
public:
    GapVector() = default;
    // `units` of `size`, with room for `capacity` (at least `size`), the gap at the end.
    GapVector(std::unique_ptr<T[]> units, std::size_t size, std::size_t capacity)
        : m_data(std::move(units))
        , m_capacity(capacity)
        , m_gapStart(size)
        , m_gapEnd(capacity) {}

    std::size_t size() const noexcept { return m_capacity - (m_gapEnd - m_gapStart); }
    T operator[](std::size_t i) const noexcept {
        return m_data[i < m_gapStart ? i : i + (m_gapEnd - m_gapStart)];
    }
    T& at(std::size_t i) noexcept {
        return m_data[i < m_gapStart ? i : i + (m_gapEnd - m_gapStart)];
    }

    // Copies `count` elements from `from` to `out`.
    void copy(std::size_t from, std::size_t count, T* out) const noexcept {
        const std::size_t end = from + count;
        if (from < m_gapStart) {
            const std::size_t before = std::min(end, m_gapStart) - from;
            std::memcpy(out, m_data.get() + from, before * sizeof(T));
            out += before;
            from += before;
        }
        if (from < end)
            std::memcpy(out, m_data.get() + from + (m_gapEnd - m_gapStart),
                        (end - from) * sizeof(T));
    }

    void insert(std::size_t at, const T* items, std::size_t count) {
        if (count == 0)
            return;
        makeRoom(count);
        moveGap(at);
        std::memcpy(m_data.get() + m_gapStart, items, count * sizeof(T));
        m_gapStart += count;
    }
    // Room for `count` more, so that inserting them cannot fail.
    void reserve(std::size_t count) { makeRoom(count); }
    void erase(std::size_t at, std::size_t count) noexcept {
        if (count == 0)
            return;
        moveGap(at);
        m_gapEnd += count;
    }

private:
    void moveGap(std::size_t at) noexcept {
        T* const d = m_data.get();
        const std::size_t gap = m_gapEnd - m_gapStart;
        if (at < m_gapStart)
            std::memmove(d + at + gap, d + at, (m_gapStart - at) * sizeof(T));
        else if (at > m_gapStart)
            std::memmove(d + m_gapStart, d + m_gapEnd, (at - m_gapStart) * sizeof(T));
        m_gapStart = at;
        m_gapEnd = at + gap;
    }

    // Grows by an eighth of the size at least, so that a run of edits copies the whole only now
    // and then.
    void makeRoom(std::size_t count) {
        if (m_gapEnd - m_gapStart >= count)
            return;
        const std::size_t n = size();
        const std::size_t capacity = n + std::max({count, n / 8, std::size_t{256}});
        auto grown = allocateUnits<T>(capacity);
        T* const d = m_data.get();
        if (d) {
            std::memcpy(grown.get(), d, m_gapStart * sizeof(T));
            const std::size_t after = m_capacity - m_gapEnd;
            std::memcpy(grown.get() + capacity - after, d + m_gapEnd, after * sizeof(T));
        }
        m_gapEnd = capacity - (m_capacity - m_gapEnd);
        m_capacity = capacity;
        m_data = std::move(grown);
    }

    std::unique_ptr<T[]> m_data;
    std::size_t m_capacity = 0;
    std::size_t m_gapStart = 0;
    std::size_t m_gapEnd = 0;
};

// UTF-16 text whose line breaks are all '\n', and the start of each line. Positions count UTF-16
// units, a line break as one; line n starts just after the n-th break.
class TextStore {
public:
    using Position = std::int64_t;

    TextStore();
    // Takes text whose breaks are already '\n'.
    explicit TextStore(std::u16string_view text);

    Position size() const noexcept { return Position(m_text.size()); }
    char16_t at(Position position) const noexcept { return m_text[std::size_t(position)]; }
    std::u16string text(Position from, Position count) const;
    std::u16string text() const { return text(0, size()); }
    void copy(Position from, Position count, char16_t* out) const noexcept {
        m_text.copy(std::size_t(from), std::size_t(count), out);
    }

    Position lineCount() const noexcept { return Position(m_starts.size()); }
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
    TextStore(GapVector<char16_t> text, GapVector<Position> starts);

    // Moves the pending shift so that it applies to the lines after `line` only.
    void moveStep(Position line) noexcept;

    GapVector<char16_t> m_text;
    // Line starts as stored; those of the lines after m_stepLine are still to be shifted by
    // m_stepDelta. An edit shifts every line after it, but only the lines between it and the
    // previous edit are touched: typing in one place costs the same in a text of any length.
    GapVector<Position> m_starts;
    Position m_stepLine = 0;
    Position m_stepDelta = 0;
};

// Reads UTF-8 a piece at a time into a TextStore, so that a large file can be read in steps:
// each piece is decoded (what is not UTF-8 becomes U+FFFD), its line breaks made '\n' as the
// text box reads them (CRLF, CR, U+2028, U+2029), and its line starts indexed in the same pass.
class TextLoader {
public:
    // `expectedBytes`, the file's size: room for the whole text is taken once.
    explicit TextLoader(std::size_t expectedBytes = 0);

    void append(std::string_view utf8);
    // The text read; the loader is then empty.
    TextStore finish();

private:
    void put(char16_t unit);
    void addLine(std::size_t start);
    void growStarts(std::size_t capacity);
    void reserve(std::size_t more);

    std::unique_ptr<char16_t[]> m_text;
    std::size_t m_size = 0, m_capacity = 0;
    std::unique_ptr<TextStore::Position[]> m_starts;
    std::size_t m_lines = 0, m_startsCapacity = 0;
    std::string m_partial;    // the bytes of a character that the last piece cut short
    std::u16string m_decoded; // the current piece as UTF-16
    bool m_afterCr = false;   // the last unit taken was a CR: a LF that follows is its pair
    std::size_t m_expected = 0, m_bytes = 0;
    bool m_estimated = false; // room for the lines taken after the first piece
};

// Reads a UTF-8 file whole; nothing when it cannot be read.
std::optional<TextStore> loadUtf8File(const std::string& path);

} // namespace forms
