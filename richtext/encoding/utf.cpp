#include "utf.h"

#include "text_encoding.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

Utf8Census appendUtf8AsUtf16(std::string_view bytes, std::u16string& out, IllFormedUtf8 illFormed) {
    Utf8Census census;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    out.reserve(out.size() + n);
    std::size_t i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            // A run of ASCII at once, widened in one pass: most text is ASCII, and a character at
            // a time was most of the time an Open of a large text file took.
            std::size_t end = i + 1;
            while (end < n && s[end] < 0x80)
                ++end;
            const std::size_t at = out.size();
            out.resize(at + (end - i));
            std::copy(s + i, s + end, out.begin() + std::ptrdiff_t(at));
            i = end;
            continue;
        }
        const Decoded d = decode(s + i, n - i);
        if (d.valid) {
            appendCodePoint(d.c, out);
            ++census.multiByteCharacters;
        } else {
            if (illFormed == IllFormedUtf8::AsWindows1252) {
                for (std::size_t k = 0; k < d.length; ++k)
                    out.push_back(windows1252Char(s[i + k]));
            } else {
                out.push_back(replacementCharacter);
            }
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

namespace {

// How many units from `p` on are ASCII, in whole blocks of eight, stopping before `end`; with
// `out`, they are also copied there as bytes. Most text is ASCII.
inline std::size_t asciiBlocks(const char16_t* p, const char16_t* end, char* out) noexcept {
    std::size_t done = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    while (end - p - static_cast<std::ptrdiff_t>(done) >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + done));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), _mm_setzero_si128())) !=
            0xFFFF)
            break;
        if (out)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + done),
                             _mm_packus_epi16(units, units));
        done += 8;
    }
#else
    while (end - p - static_cast<std::ptrdiff_t>(done) >= 4) {
        std::uint64_t units;
        std::memcpy(&units, p + done, sizeof units);
        if (units & 0xFF80FF80FF80FF80u)
            break;
        if (out)
            for (int k = 0; k < 4; ++k)
                out[done + k] = static_cast<char>(p[done + k]);
        done += 4;
    }
#endif
    return done;
}

// The UTF-8 length of `text`, a lone surrogate counting as U+FFFD.
std::size_t utf8Length(std::u16string_view text) noexcept {
    const std::size_t n = text.size();
    std::size_t length = n;
    for (std::size_t i = 0; i < n; ++i) {
        i += asciiBlocks(text.data() + i, text.data() + n, nullptr);
        if (i == n)
            break;
        const char16_t c = text[i];
        if (c < 0x80)
            continue;
        if (c < 0x800) {
            length += 1;
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF) {
            length += 2; // four bytes for the two units
            ++i;
        } else {
            length += 2;
        }
    }
    return length;
}

} // namespace

std::string utf16ToUtf8(std::u16string_view text) {
    // Sized exactly first, then written in place: no growth, and no more memory than the result.
    std::string out(utf8Length(text), '\0');
    utf16ToUtf8(text, out.data());
    return out;
}

std::size_t utf16ToUtf8(std::u16string_view text, char* const out) noexcept {
    char* o = out;
    const char16_t* p = text.data();
    const char16_t* const end = p + text.size();
    while (p != end) {
        const std::size_t ascii = asciiBlocks(p, end, o);
        p += ascii;
        o += ascii;
        if (p == end)
            break;
        std::uint32_t cp = *p++;
        if (cp < 0x80) {
            *o++ = static_cast<char>(cp);
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (cp <= 0xDBFF && p != end && *p >= 0xDC00 && *p <= 0xDFFF)
                cp = 0x10000 + ((cp - 0xD800) << 10) + (*p++ - 0xDC00u);
            else
                cp = replacementCharacter;
        }
        o = encodeUtf8(cp, o);
    }
    return static_cast<std::size_t>(o - out);
}

} // namespace richtext
