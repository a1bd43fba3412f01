#include "document.h"

#include <algorithm>

namespace richtext {

void Document::replace(std::size_t position, std::size_t count, std::u16string_view with) {
    const std::size_t size = m_text.size();
    position = std::min(position, size);
    count = std::min(count, size - position);
    // The room first: when there is no memory for it, the text is left as it was.
    m_text.reserve(with.size());
    m_text.erase(position, count);
    m_text.insert(position, with.data(), with.size());
}

} // namespace richtext
