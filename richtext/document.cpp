/*
 * Replaces a range of the text, clamped to what is there.
 */
#include "document.h"

#include <algorithm>

namespace richtext {

void Document::replace(std::size_t position, std::size_t count, std::u16string_view with)
{
    position = std::min(position, m_text.size());
    // Position is clamped first, so this subtraction cannot wrap.
    count = std::min(count, m_text.size() - position);
    m_text.replace(position, count, with);
}

} // namespace richtext
