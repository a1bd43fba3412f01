// Conversions between UTF-8 bytes and the buffer's UTF-16 text. Both directions are total: what
// cannot be converted becomes U+FFFD, so a damaged file still opens and a text with a stray
// surrogate still prints.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace richtext {

// What decoding UTF-8 met: enough to tell UTF-8 with a few damaged bytes from text in another
// encoding, and to tell the user how much could not be read.
struct Utf8Census {
    std::size_t multiByteCharacters = 0; // well-formed characters beyond ASCII
    std::size_t invalidSequences = 0;    // each became one U+FFFD
    std::size_t invalidBytes = 0;        // the bytes of those sequences
};

// Appends one character as one UTF-16 unit, or as a surrogate pair beyond the BMP, to whatever
// takes units by push_back: a std::u16string, or the reader's text.
template <class Units> inline void appendCodePoint(char32_t c, Units& out) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

// Writes one character (never a surrogate) as UTF-8 at `out`, which has room for four bytes;
// returns the end of what it wrote.
inline char* encodeUtf8(char32_t cp, char* out) noexcept {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// The length of the well-formed UTF-8 sequences that begin with `lead`; 0 when none does (a
// continuation byte, C0, C1, F5..FF).
constexpr int utf8SequenceLength(unsigned char lead) noexcept {
    return lead < 0x80   ? 1
           : lead < 0xC2 ? 0
           : lead < 0xE0 ? 2
           : lead < 0xF0 ? 3
           : lead < 0xF5 ? 4
                         : 0;
}

// Decodes UTF-8. Each maximal ill-formed subsequence (a stray continuation byte, a truncated
// sequence, an overlong form, an encoded surrogate, a value above U+10FFFF) becomes one U+FFFD,
// as Unicode recommends, so the text after it is kept.
std::u16string utf8ToUtf16(std::string_view bytes);
// What an ill-formed sequence becomes: one U+FFFD, or each of its bytes the Windows-1252
// character it stands for in a text that mixes the two encodings.
enum class IllFormedUtf8 { Replace, AsWindows1252 };
Utf8Census appendUtf8AsUtf16(std::string_view bytes, std::u16string& out,
                             IllFormedUtf8 illFormed = IllFormedUtf8::Replace);

// Encodes UTF-16 as UTF-8; a surrogate without its partner becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);
// The same into `out`, which has room for three bytes a unit; returns the bytes written. For
// callers that convert a slice at a time into a buffer of their own.
std::size_t utf16ToUtf8(std::u16string_view text, char* out) noexcept;

} // namespace richtext
