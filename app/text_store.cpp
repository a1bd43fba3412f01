#include "text_store.h"

#include "line_breaks.h"
#include "utf.h"

#include <cstdio>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace forms {

namespace {

using Position = TextStore::Position;

#if defined(__SSE2__)
// The breaks among eight units. (Counted by hand: without a popcnt instruction in the target,
// __builtin_popcount is a library call.)
inline int breaksIn8(const char16_t* units) noexcept {
    const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    unsigned x = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(eight, _mm_set1_epi16(u'\n'))));
    x &= 0x5555; // a bit a unit
    x = (x & 0x3333) + ((x >> 2) & 0x3333);
    x = (x + (x >> 4)) & 0x0F0F;
    return int((x + (x >> 8)) & 0x1F);
}
#endif

// The breaks among `count` units.
std::size_t countBreaks(const char16_t* units, std::size_t count) noexcept {
    std::size_t n = 0, i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8)
        n += std::size_t(breaksIn8(units + i));
#endif
    for (; i < count; ++i)
        n += units[i] == u'\n';
    return n;
}

} // namespace

void LineMarker::add(std::int64_t start) {
    const LineMark line{m_last.line + 1, start};
    if (start - m_block.start > TextStore::blockUnits) {
        // The block would grow too long: it ends before this line, and this line's block ends
        // after it, if it is long by itself.
        if (m_last.start > m_block.start)
            keep(m_last);
        if (start - m_block.start > TextStore::blockUnits)
            keep(line);
    }
    m_last = line;
}

void LineMarker::reserve(std::size_t count) {
    if (count <= m_capacity)
        return;
    auto grown = std::make_unique_for_overwrite<LineMark[]>(count);
    if (m_count)
        std::memcpy(grown.get(), m_marks.get(), m_count * sizeof(LineMark));
    m_marks = std::move(grown);
    m_capacity = count;
}

void LineMarker::finish(std::int64_t end) {
    if (end - m_block.start > TextStore::blockUnits && m_last.start > m_block.start)
        keep(m_last);
}

TextStore::TextStore()
    : TextStore(std::u16string_view()) {}

TextStore::TextStore(std::u16string_view text) {
    m_text.append(text.data(), text.size());
    indexText();
}

void TextStore::indexText() {
    LineMarker marker({0, 0}, true);
    m_text.forEachRun(0, m_text.size(),
                      [&](const char16_t* first, const char16_t* last, std::size_t index) {
                          for (const char16_t* u = first; u != last; ++u)
                              if (*u == u'\n')
                                  marker.add(Position(index + std::size_t(u - first) + 1));
                          // The marks go to the index as they come, so that the marker's own room
                          // stays small.
                          if (marker.count() >= decltype(m_marks)::blockCapacity)
                              marker.moveTo(m_marks);
                          return true;
                      });
    marker.finish(size());
    m_lineCount = marker.lastLine() + 1;
    marker.moveTo(m_marks);
}

TextStore::TextStore(TextUnits text, richtext::BlockVector<LineMark> marks, Position lines)
    : m_text(std::move(text))
    , m_marks(std::move(marks))
    , m_lineCount(lines) {}

std::u16string TextStore::text(Position from, Position count) const {
    std::u16string out(std::size_t(count), u'\0');
    copy(from, count, out.data());
    return out;
}

// The first mark, at the start of the text, is at or before any position and line.
std::size_t TextStore::markAt(Position position) const noexcept {
    return m_marks.partitionPoint([&](std::size_t i, LineMark stored) {
        return shifted(i, stored).start <= position;
    }) - 1;
}

std::size_t TextStore::markOfLine(Position line) const noexcept {
    return m_marks.partitionPoint([&](std::size_t i, LineMark stored) {
        return shifted(i, stored).line <= line;
    }) - 1;
}

Position TextStore::breaksIn(Position from, Position to) const noexcept {
    std::size_t n = 0;
    m_text.forEachRun(std::size_t(from), std::size_t(to),
                      [&](const char16_t* first, const char16_t* last, std::size_t) {
                          n += countBreaks(first, std::size_t(last - first));
                          return true;
                      });
    return Position(n);
}

// Scans only blocks of several lines: one of a single line has its break at its end.
template <class F> void TextStore::forEachBreak(Position from, Position to, F f) const {
    for (std::size_t i = markAt(from); i < markCount() && mark(i).start < to; ++i) {
        const Position end = blockEnd(i);
        const Position low = std::max(from, mark(i).start), high = std::min(to, end);
        if (oneLine(i)) {
            if (i + 1 < markCount() && end - 1 >= low && end - 1 < high)
                f(end - 1);
            continue;
        }
        m_text.forEachRun(std::size_t(low), std::size_t(high),
                          [&](const char16_t* first, const char16_t* last, std::size_t index) {
                              for (const char16_t* u = first; u != last; ++u)
                                  if (*u == u'\n')
                                      f(Position(index + std::size_t(u - first)));
                              return true;
                          });
    }
}

Position TextStore::lineStart(Position line) const noexcept {
    const LineMark m = mark(markOfLine(line));
    Position wanted = line - m.line;
    if (wanted == 0)
        return m.start;
    // Within a block of several lines, so within blockUnits of its mark.
    Position found = size();
    m_text.forEachRun(std::size_t(m.start), std::size_t(size()),
                      [&](const char16_t* first, const char16_t* last, std::size_t index) {
                          const char16_t* u = first;
#if defined(__SSE2__)
                          // Runs of eight without the break wanted are counted at once.
                          for (; last - u >= 8; u += 8) {
                              const Position n = breaksIn8(u);
                              if (n >= wanted)
                                  break;
                              wanted -= n;
                          }
#endif
                          for (; u != last; ++u)
                              if (*u == u'\n' && --wanted == 0) {
                                  found = Position(index + std::size_t(u - first)) + 1;
                                  return false;
                              }
                          return true;
                      });
    return found;
}

Position TextStore::lineOf(Position position) const noexcept {
    const std::size_t i = markAt(position);
    const LineMark m = mark(i);
    if (oneLine(i))
        return m.line;
    return m.line + breaksIn(m.start, std::min(position, size()));
}

void TextStore::moveStep(std::size_t to) noexcept {
    const auto line = Position(to);
    if (m_stepLines != 0 || m_stepUnits != 0) {
        const auto shift = [this](std::size_t from, std::size_t end, Position sign) {
            m_marks.forEachRun(from, end, [&](LineMark* first, LineMark* last, std::size_t) {
                for (LineMark* m = first; m != last; ++m) {
                    m->line += sign * m_stepLines;
                    m->start += sign * m_stepUnits;
                }
                return true;
            });
        };
        if (line > m_stepMark)
            shift(std::size_t(m_stepMark + 1), std::size_t(line + 1), 1);
        else
            shift(std::size_t(line + 1), std::size_t(m_stepMark + 1), -1);
    }
    m_stepMark = line;
}

void TextStore::replace(Position position, Position removed, std::u16string_view inserted) {
    const Position removedEnd = position + removed;
    const Position delta = Position(inserted.size()) - removed;
    // The blocks the edit touches are marked again, with one block on either side, so that
    // blocks that edits leave short are joined with their neighbours.
    const std::size_t first = markAt(position);
    const std::size_t last = removed > 0 ? markAt(removedEnd) : first;
    const std::size_t from = first > 0 ? first - 1 : 0;
    const std::size_t to = std::min(last + 2, markCount()); // the first mark kept after them
    const Position oldEnd = to < markCount() ? mark(to).start : size();

    LineMarker marker(mark(from));
    forEachBreak(mark(from).start, position, [&](Position at) { marker.add(at + 1); });
    const Position positionLine = marker.lastLine();
    const Position removedLines = removed > 0 ? lineOf(removedEnd) - positionLine : 0;
    for (std::size_t i = 0; i < inserted.size(); ++i)
        if (inserted[i] == u'\n')
            marker.add(position + Position(i) + 1);
    const Position insertedLines = marker.lastLine() - positionLine;
    // A break just before a kept mark is that mark's; the last line of the text has none.
    forEachBreak(removedEnd, to < markCount() ? oldEnd - 1 : oldEnd,
                 [&](Position at) { marker.add(at + 1 + delta); });
    marker.finish(oldEnd + delta);
    const Position lines = insertedLines - removedLines;

    // All the room first: when memory runs out, the text is as it was.
    m_text.reserve(inserted.size());
    m_marks.reserve(marker.count());
    moveStep(from);
    // As many marks as there were are written over in place (a typed key keeps their number):
    // only a difference moves the rest of their block.
    const std::size_t old = to - from - 1, same = std::min(old, marker.count());
    for (std::size_t i = 0; i < same; ++i)
        m_marks.at(from + 1 + i) = marker.marks()[i];
    m_marks.erase(from + 1 + same, old - same);
    m_marks.insert(from + 1 + same, marker.marks() + same, marker.count() - same);
    m_stepMark = Position(from + marker.count());
    m_stepLines += lines;
    m_stepUnits += delta;
    if (std::size_t(m_stepMark) + 1 >= markCount())
        m_stepLines = m_stepUnits = 0; // no mark left to shift
    m_lineCount += lines;

    m_text.erase(std::size_t(position), std::size_t(removed));
    m_text.insert(std::size_t(position), inserted.data(), inserted.size());
}

void TextLoader::nextBlock() {
    m_text.appendBlock(std::exchange(m_block, TextUnits::newBlock()), std::exchange(m_size, 0));
}

void TextLoader::append(std::string_view utf8) {
    // A character cut short at the end of the piece waits for the rest of it.
    std::string joined;
    if (!m_partial.empty()) {
        joined = std::exchange(m_partial, {});
        joined.append(utf8);
        utf8 = joined;
    }
    std::size_t keep = utf8.size();
    for (std::size_t back = 1; back <= 3 && back <= utf8.size(); ++back) {
        const auto byte = static_cast<unsigned char>(utf8[utf8.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        if (richtext::utf8SequenceLength(byte) > int(back))
            keep = utf8.size() - back;
        break;
    }
    m_partial.assign(utf8.substr(keep));
    utf8 = utf8.substr(0, keep);

    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // Sixteen ASCII bytes without a CR at a time: widened, and their LFs indexed.
        const __m128i zero = _mm_setzero_si128();
        while (i + 16 <= n && !m_afterCr) {
            if (m_size + 16 > TextUnits::blockCapacity)
                nextBlock();
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            if (_mm_movemask_epi8(bytes) != 0 ||
                _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))) != 0)
                break;
            char16_t* const out = m_block.get() + m_size;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
            for (auto lf = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
                 lf != 0; lf &= lf - 1)
                m_marker.add(at() + Position(__builtin_ctz(lf)) + 1);
            m_size += 16;
            i += 16;
        }
#endif
        std::size_t j = i;
        while (j < n && s[j] < 0x80)
            put(s[j++]);
        // What is not ASCII goes through the decoder; an ASCII byte always ends a sequence, so
        // the run decodes as it would within the whole.
        std::size_t k = j;
        while (k < n && s[k] >= 0x80)
            ++k;
        if (k > j) {
            m_decoded.clear();
            richtext::appendUtf8AsUtf16(utf8.substr(j, k - j), m_decoded);
            for (const char16_t c : m_decoded)
                put(c);
        }
        i = k;
    }
    // The marks go to the index as they come, so that the marker's own room stays small.
    if (m_marker.count() >= decltype(m_marks)::blockCapacity)
        m_marker.moveTo(m_marks);
}

void TextLoader::put(char16_t c) {
    if (c == u'\n' && m_afterCr) {
        m_afterCr = false;
        return; // the second half of a CRLF
    }
    m_afterCr = c == u'\r';
    if (c == u'\r' || richtext::isTextAreaBreak(c))
        c = u'\n';
    if (m_size == TextUnits::blockCapacity)
        nextBlock();
    m_block[m_size++] = c;
    if (c == u'\n')
        m_marker.add(at());
}

TextStore TextLoader::finish() {
    if (!m_partial.empty()) {
        m_decoded.clear();
        richtext::appendUtf8AsUtf16(std::exchange(m_partial, {}), m_decoded);
        for (const char16_t c : m_decoded)
            put(c);
    }
    nextBlock();
    m_marker.finish(Position(m_text.size()));
    const Position lines = m_marker.lastLine() + 1;
    m_marker.moveTo(m_marks);
    TextStore store(std::move(m_text), std::move(m_marks), lines);
    m_text = {};
    m_marks = {};
    m_marker = LineMarker({0, 0}, true);
    m_afterCr = false;
    return store;
}

std::optional<TextStore> loadUtf8File(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    TextLoader loader;
    // Pieces small enough to stay in the cache while they are decoded and indexed.
    std::vector<char> piece(std::size_t{1} << 20);
    bool failed = false;
    for (;;) {
        const std::size_t n = std::fread(piece.data(), 1, piece.size(), file);
        if (n > 0)
            loader.append({piece.data(), n});
        if (n < piece.size()) {
            failed = std::ferror(file) != 0;
            break;
        }
    }
    std::fclose(file);
    if (failed)
        return std::nullopt;
    return loader.finish();
}

} // namespace forms
