#include "document.h"

#include <algorithm>

namespace richtext {

namespace {

using Traits = std::u16string::traits_type;

// Room left for further typing whenever the gap has to grow: a sliver of the text, so that growing
// (which moves what follows the gap) happens once in many keystrokes.
std::size_t slack(std::size_t textSize) {
    return std::max<std::size_t>(4096, textSize / 64);
}

} // namespace

void Document::closeGap() const noexcept {
    if (m_gapLength == 0)
        return;
    const std::size_t gapEnd = m_gapStart + m_gapLength;
    Traits::move(m_buffer.data() + m_gapStart, m_buffer.data() + gapEnd, m_buffer.size() - gapEnd);
    // Shrinking keeps the capacity: the gap lives on as spare room at the end.
    m_buffer.resize(m_buffer.size() - m_gapLength);
    m_gapStart = m_buffer.size();
    m_gapLength = 0;
}

void Document::openGap(std::size_t position, std::size_t count) {
    char16_t* const data = m_buffer.data();
    const std::size_t end = position + count;
    const std::size_t gapEnd = m_gapStart + m_gapLength;
    if (m_gapLength == 0) {
        // An empty gap is anywhere.
    } else if (end <= m_gapStart) {
        const std::size_t kept = m_gapStart - end;
        Traits::move(data + gapEnd - kept, data + end, kept);
    } else if (position >= m_gapStart) {
        Traits::move(data + m_gapStart, data + gapEnd, position - m_gapStart);
    } // else the range spans the gap, and nothing needs to move
    m_gapStart = position;
    m_gapLength += count;
}

void Document::replace(std::size_t position, std::size_t count, std::u16string_view with) {
    const std::size_t size = m_buffer.size() - m_gapLength;
    position = std::min(position, size);
    count = std::min(count, size - position);

    // The gap grows before anything moves: when there is no memory for it, the text is left as
    // it was (the string's insert changes nothing when it throws).
    if (with.size() > m_gapLength + count) {
        // Room the string has already (a text read from a file comes with some) is taken first,
        // so that the text is not copied into a larger string.
        const std::size_t needed = with.size() - m_gapLength - count;
        const std::size_t spare = m_buffer.capacity() - m_buffer.size();
        const std::size_t grow = spare >= needed
                                     ? std::min(spare, needed + slack(size - count + with.size()))
                                     : needed + slack(size - count + with.size());
        m_buffer.insert(m_gapStart + m_gapLength, grow, u'\0');
        m_gapLength += grow;
    }
    openGap(position, count);
    Traits::copy(m_buffer.data() + m_gapStart, with.data(), with.size());
    m_gapStart += with.size();
    m_gapLength -= with.size();
}

} // namespace richtext
