#include "text_store.h"

#include "utf.h"

#include <cstdio>
#include <vector>

namespace forms {

namespace {

using Position = TextStore::Position;

// Breaks the text box reads back as '\n' besides CR: its document keeps paragraphs apart with
// U+2029, Shift+Return types U+2028, and U+FDD0 and U+FDD1 are its frame marks.
bool isOtherBreak(char16_t c) {
    return c == u'\u2028' || c == u'\u2029' || c == u'\uFDD0' || c == u'\uFDD1';
}

GapVector<Position> startsOf(std::u16string_view text) {
    std::vector<Position> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == u'\n')
            starts.push_back(Position(i + 1));
    auto units = std::make_unique_for_overwrite<Position[]>(starts.size());
    std::copy(starts.begin(), starts.end(), units.get());
    return {std::move(units), starts.size(), starts.size()};
}

GapVector<char16_t> unitsOf(std::u16string_view text) {
    auto units = std::make_unique_for_overwrite<char16_t[]>(text.size());
    std::copy(text.begin(), text.end(), units.get());
    return {std::move(units), text.size(), text.size()};
}

} // namespace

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
    moveStep(first);
    // The lines whose breaks the edit removes go, those of the breaks it brings come in.
    m_starts.erase(std::size_t(first + 1), std::size_t(last - first));
    std::vector<Position> added;
    for (std::size_t i = 0; i < inserted.size(); ++i)
        if (inserted[i] == u'\n')
            added.push_back(position + Position(i) + 1);
    m_starts.insert(std::size_t(first + 1), added.data(), added.size());
    m_stepLine = first + Position(added.size());
    m_stepDelta += Position(inserted.size()) - removed;
    if (m_stepLine + 1 >= lineCount())
        m_stepDelta = 0; // no line left to shift

    m_text.erase(std::size_t(position), std::size_t(removed));
    m_text.insert(std::size_t(position), inserted.data(), inserted.size());
}

TextLoader::TextLoader(std::size_t expectedBytes) {
    reserve(expectedBytes);
    m_starts = std::make_unique_for_overwrite<Position[]>(1);
    m_startsCapacity = 1;
    m_starts[m_lines++] = 0;
}

void TextLoader::reserve(std::size_t more) {
    if (m_capacity - m_size >= more)
        return;
    const std::size_t capacity = std::max(m_size + more, m_capacity + m_capacity / 2);
    auto grown = std::make_unique_for_overwrite<char16_t[]>(capacity);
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
    m_decoded.clear();
    richtext::appendUtf8AsUtf16(utf8.substr(0, keep), m_decoded);
    take(m_decoded.data(), m_decoded.size());
}

void TextLoader::take(const char16_t* units, std::size_t count) {
    reserve(count);
    char16_t* out = m_text.get() + m_size;
    char16_t* const begin = m_text.get();
    for (std::size_t i = 0; i < count; ++i) {
        char16_t c = units[i];
        if (c == u'\n' && m_afterCr) {
            m_afterCr = false;
            continue; // the second half of a CRLF
        }
        m_afterCr = c == u'\r';
        if (c == u'\r' || isOtherBreak(c))
            c = u'\n';
        *out++ = c;
        if (c == u'\n') {
            if (m_lines == m_startsCapacity) {
                const std::size_t capacity = m_startsCapacity * 2;
                auto grown = std::make_unique_for_overwrite<Position[]>(capacity);
                std::memcpy(grown.get(), m_starts.get(), m_lines * sizeof(Position));
                m_starts = std::move(grown);
                m_startsCapacity = capacity;
            }
            m_starts[m_lines++] = Position(out - begin);
        }
    }
    m_size = std::size_t(out - begin);
}

TextStore TextLoader::finish() {
    if (!m_partial.empty()) {
        m_decoded.clear();
        richtext::appendUtf8AsUtf16(std::exchange(m_partial, {}), m_decoded);
        take(m_decoded.data(), m_decoded.size());
    }
    // A little room to type into, so that the first keys copy nothing.
    const std::size_t room = std::max<std::size_t>(4096, m_size / 64);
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
