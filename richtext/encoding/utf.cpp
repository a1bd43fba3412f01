#include "utf.h"

#include <cstdint>

namespace richtext {

namespace {

constexpr char16_t replacementCharacter = u'\uFFFD';

struct Decoded {
    char32_t c;
    std::size_t length; // bytes taken, at least one
    bool valid;
};

// Decodes the sequence at the start of s[0..n), n > 0. An ill-formed one gives U+FFFD for its
// maximal ill-formed subpart, so the next sequence starts at the first byte not taken.
Decoded decode(const unsigned char* s, std::size_t n) noexcept {
    const unsigned char lead = s[0];
    const int length = utf8SequenceLength(lead);
    if (length == 1)
        return {lead, 1, true};
    if (length == 0)
        return {replacementCharacter, 1, false};
    // The first continuation byte's range (Unicode table 3-7): narrower after E0, ED, F0 and F4,
    // which excludes overlong forms, surrogates and values beyond U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
    char32_t cp = lead & (0x7Fu >> length);
    std::size_t j = 1;
    for (; j < std::size_t(length); ++j) {
        if (j >= n || s[j] < low || s[j] > high)
            return {replacementCharacter, j, false};
        cp = (cp << 6) | (s[j] & 0x3Fu);
        low = 0x80;
        high = 0xBF;
    }
    return {cp, j, true};
}

} // namespace

Utf8Census appendUtf8AsUtf16(std::string_view bytes, std::u16string& out) {
    Utf8Census census;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    out.reserve(out.size() + n);
    std::size_t i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            out.push_back(s[i]);
            ++i;
            continue;
        }
        const Decoded d = decode(s + i, n - i);
        appendCodePoint(d.c, out);
        if (d.valid) {
            ++census.multiByteCharacters;
        } else {
            ++census.invalidSequences;
            census.invalidBytes += d.length;
        }
        i += d.length;
    }
    return census;
}

std::u16string utf8ToUtf16(std::string_view bytes) {
    std::u16string out;
    appendUtf8AsUtf16(bytes, out);
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t cp = text[i];
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            const bool pair =
                cp <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
            if (pair) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
                ++i;
            } else {
                cp = replacementCharacter;
            }
        }
        if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        } else {
            if (cp < 0x10000) {
                out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            } else {
                out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
                out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            }
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        }
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return out;
}

} // namespace richtext
