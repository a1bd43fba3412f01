// Conversions between UTF-8 bytes and the buffer's UTF-16 text. Both directions are total: what
// cannot be converted becomes U+FFFD, so a damaged file still opens and a text with a stray
// surrogate still prints.
#pragma once

#include <string>
#include <string_view>

namespace richtext {

// Decodes UTF-8. Each maximal ill-formed subsequence (a stray continuation byte, a truncated
// sequence, an overlong form, an encoded surrogate, a value above U+10FFFF) becomes one U+FFFD,
// as Unicode recommends, so the text after it is kept.
std::u16string utf8ToUtf16(std::string_view bytes);
void appendUtf8AsUtf16(std::string_view bytes, std::u16string& out);

// Encodes UTF-16 as UTF-8; a surrogate without its partner becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

} // namespace richtext
