#include "text_store.h"

#include "line_breaks.h"
#include "utf.h"

#include <cstdio>
#include <sys/mman.h>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace forms {

namespace {

using Position = TextStore::Position;

// Room to type into after a text is read, so that the first keys copy nothing. Unused room costs
// address space only.
std::size_t typingRoom(std::size_t size) {
    return std::max<std::size_t>(4096, size / 64);
}

GapVector<Position> startsOf(std::u16string_view text) {
    std::vector<Position> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == u'\n')
            starts.push_back(Position(i + 1));
    const std::size_t capacity = starts.size() + typingRoom(starts.size());
    auto units = allocateUnits<Position>(capacity);
    std::copy(starts.begin(), starts.end(), units.get());
    return {std::move(units), starts.size(), capacity};
}

GapVector<char16_t> unitsOf(std::u16string_view text) {
    const std::size_t capacity = text.size() + typingRoom(text.size());
    auto units = allocateUnits<char16_t>(capacity);
    std::copy(text.begin(), text.end(), units.get());
    return {std::move(units), text.size(), capacity};
}

} // namespace

void preferHugePages(void* block, std::size_t bytes) noexcept {
    constexpr std::size_t huge = std::size_t{2} << 20;
    if (bytes < 4 * huge)
        return;
    // The whole pages within the block; madvise() takes page-aligned ranges.
    const auto start = (reinterpret_cast<std::uintptr_t>(block) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(huge - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

TextStore::TextStore()
    : TextStore(std::u16string_view()) {}

TextStore::TextStore(std::u16string_view text)
    : TextStore(unitsOf(text), startsOf(text)) {}

TextStore::TextStore(GapVector<char16_t> text, GapVector<Position> starts)
    : m_text(std::move(text))
    , m_starts(std::move(starts)) {}

std::u16string TextStore::text(Position from, Position count) const {
    std::u16string out(std::size_t(count), u'\0');
    copy(from, count, out.data());
    return out;
}

Position TextStore::lineStart(Position line) const noexcept {
    const Position stored = m_starts[std::size_t(line)];
    return line > m_stepLine ? stored + m_stepDelta : stored;
}

Position TextStore::lineOf(Position position) const noexcept {
    // The last line whose start is at or before the position.
    Position low = 0, high = lineCount() - 1;
    while (low < high) {
        const Position middle = low + (high - low + 1) / 2;
        if (lineStart(middle) <= position)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

void TextStore::moveStep(Position line) noexcept {
    if (m_stepDelta != 0) {
        for (Position i = m_stepLine + 1; i <= line; ++i)
            m_starts.at(std::size_t(i)) += m_stepDelta;
        for (Position i = line + 1; i <= m_stepLine; ++i)
            m_starts.at(std::size_t(i)) -= m_stepDelta;
    }
    m_stepLine = line;
}

void TextStore::replace(Position position, Position removed, std::u16string_view inserted) {
    const Position first = lineOf(position);
    const Position last = removed > 0 ? lineOf(position + removed) : first;
    std::vector<Position> added;
    for (std::size_t i = 0; i < inserted.size(); ++i)
        if (inserted[i] == u'\n')
            added.push_back(position + Position(i) + 1);
    // All the room first: when memory runs out, the text is as it was.
    m_text.reserve(inserted.size());
    m_starts.reserve(added.size());
    moveStep(first);
    // The lines whose breaks the edit removes go, those of the breaks it brings come in.
    m_starts.erase(std::size_t(first + 1), std::size_t(last - first));
    m_starts.insert(std::size_t(first + 1), added.data(), added.size());
    m_stepLine = first + Position(added.size());
    m_stepDelta += Position(inserted.size()) - removed;
    if (m_stepLine + 1 >= lineCount())
        m_stepDelta = 0; // no line left to shift

    m_text.erase(std::size_t(position), std::size_t(removed));
    m_text.insert(std::size_t(position), inserted.data(), inserted.size());
}

TextLoader::TextLoader(std::size_t expectedBytes)
    : m_expected(expectedBytes) {
    reserve(expectedBytes + typingRoom(expectedBytes));
    growStarts(16);
    m_starts[m_lines++] = 0;
}

void TextLoader::growStarts(std::size_t capacity) {
    auto grown = allocateUnits<Position>(capacity);
    if (m_lines)
        std::memcpy(grown.get(), m_starts.get(), m_lines * sizeof(Position));
    m_starts = std::move(grown);
    m_startsCapacity = capacity;
}

void TextLoader::reserve(std::size_t more) {
    if (m_capacity - m_size >= more)
        return;
    const std::size_t capacity = std::max(m_size + more, m_capacity + m_capacity / 2);
    auto grown = allocateUnits<char16_t>(capacity);
    if (m_size)
        std::memcpy(grown.get(), m_text.get(), m_size * sizeof(char16_t));
    m_text = std::move(grown);
    m_capacity = capacity;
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

    // UTF-8 gives at most one unit a byte.
    reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // Sixteen ASCII bytes without a CR at a time: widened, and their LFs indexed.
        const __m128i zero = _mm_setzero_si128();
        while (i + 16 <= n && !m_afterCr) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            if (_mm_movemask_epi8(bytes) != 0 ||
                _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))) != 0)
                break;
            char16_t* const out = m_text.get() + m_size;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
            for (auto lf = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
                 lf != 0; lf &= lf - 1)
                addLine(m_size + std::size_t(__builtin_ctz(lf)) + 1);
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
    m_bytes += n;
    // The first piece tells how many lines the file has, near enough to take room for them once.
    if (!m_estimated && m_expected > m_bytes && m_bytes > 0) {
        m_estimated = true;
        const double perByte = double(m_lines) / double(m_bytes);
        const auto lines = std::size_t(perByte * double(m_expected) * 1.1) + 16;
        if (lines > m_startsCapacity)
            growStarts(lines);
    }
}

void TextLoader::put(char16_t c) {
    if (c == u'\n' && m_afterCr) {
        m_afterCr = false;
        return; // the second half of a CRLF
    }
    m_afterCr = c == u'\r';
    if (c == u'\r' || richtext::isTextAreaBreak(c))
        c = u'\n';
    m_text[m_size++] = c;
    if (c == u'\n')
        addLine(m_size);
}

void TextLoader::addLine(std::size_t start) {
    if (m_lines == m_startsCapacity)
        growStarts(m_startsCapacity * 2);
    m_starts[m_lines++] = Position(start);
}

TextStore TextLoader::finish() {
    if (!m_partial.empty()) {
        m_decoded.clear();
        richtext::appendUtf8AsUtf16(std::exchange(m_partial, {}), m_decoded);
        reserve(m_decoded.size());
        for (const char16_t c : m_decoded)
            put(c);
    }
    const std::size_t room = typingRoom(m_size);
    if (m_capacity - m_size < room) {
        m_capacity = m_size; // reserve() would grow by half
        reserve(room);
    }
    TextStore store(GapVector<char16_t>(std::move(m_text), m_size, m_capacity),
                    GapVector<Position>(std::move(m_starts), m_lines, m_startsCapacity));
    m_size = m_capacity = m_lines = m_startsCapacity = 0;
    m_afterCr = false;
    return store;
}

std::optional<TextStore> loadUtf8File(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    TextLoader loader(size > 0 ? std::size_t(size) : 0);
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
