// Byte encodings of text: UTF-8, Windows-1252 and the legacy code pages that RTF's \'hh bytes
// and raw 8-bit text are in. Code pages other than 1252 come from the C library's iconv.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace richtext {

// The Unicode encoding form that a byte order mark at the start of a text names, and the mark's
// length. UTF-32's little-endian mark begins as UTF-16's does, and wins.
enum class UnicodeForm { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };
struct ByteOrderMark {
    UnicodeForm form;
    std::size_t length;
};
std::optional<ByteOrderMark> byteOrderMark(std::string_view bytes) noexcept;

// Hands each UTF-16 unit of UTF-16 or UTF-32 text (`bytes` after their mark) to `take`, with the
// offset in `bytes` of the code unit it comes from, until `take` returns false. UTF-16 units pass
// as they are, lone surrogates too; a UTF-32 value that is no character, and a unit cut off at the
// end, give U+FFFD.
template <typename Take>
void forEachUtf16Unit(std::string_view bytes, UnicodeForm form, Take take) {
    const bool wide = form == UnicodeForm::Utf32LE || form == UnicodeForm::Utf32BE;
    const bool bigEndian = form == UnicodeForm::Utf16BE || form == UnicodeForm::Utf32BE;
    const std::size_t width = wide ? 4 : 2;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t at = 0;
    for (; at + width <= bytes.size(); at += width) {
        char32_t c = 0;
        for (std::size_t k = 0; k < width; ++k)
            c |= char32_t(b[at + k]) << (8 * (bigEndian ? width - 1 - k : k));
        if (!wide) {
            if (!take(at, char16_t(c)))
                return;
            continue;
        }
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = U'\uFFFD';
        if (c >= 0x10000) {
            c -= 0x10000;
            if (!take(at, char16_t(0xD800 + (c >> 10))))
                return;
            c = 0xDC00 + (c & 0x3FF);
        }
        if (!take(at, char16_t(c)))
            return;
    }
    if (at < bytes.size())
        take(at, u'\uFFFD');
}

// Windows-1252, the page RTF assumes when a document names none. The five bytes it leaves
// unassigned (81, 8D, 8F, 90, 9D) read as the C1 controls of the same number, as Windows reads
// them, but no character is written as them.
char16_t windows1252Char(std::uint8_t byte) noexcept;
// The byte of a character in Windows-1252, or 0 when the page lacks it.
std::uint8_t windows1252Byte(char16_t c) noexcept;

// One code page's mapping, built once and shared. Single-byte pages are a table; double-byte
// pages (932, 936, 949, 950, ...) add a table of the characters of every lead/trail pair;
// 65001 is UTF-8, decoded as it goes.
class CodePage {
public:
    enum class Kind { SingleByte, DoubleByte, Utf8 };

    // The mapping for a Windows code page number; unknown or unavailable pages give Windows-1252,
    // the page RTF assumes when it says nothing. Thread-safe; the result lives as long as the
    // program.
    static const CodePage& get(int number);

    int number() const noexcept { return m_number; }
    Kind kind() const noexcept { return m_kind; }
    // True when bytes below 0x80 are not ASCII either (symbol fonts), so that no run of text
    // may be copied as it is.
    bool mapsAscii() const noexcept { return m_mapsAscii; }
    // The character of a byte that stands alone; U+FFFD where the page has none.
    char32_t single(std::uint8_t byte) const noexcept { return m_single[byte]; }
    bool isLead(std::uint8_t byte) const noexcept { return m_lead[byte]; }
    // The character of a lead byte followed by a trail byte; 0 where the pair means nothing.
    char32_t pair(std::uint8_t lead, std::uint8_t trail) const noexcept {
        return m_pairs.empty() ? 0 : m_pairs[std::size_t(m_leadIndex[lead]) * 256 + trail];
    }

    explicit CodePage(int number); // use get(); public for the cache's make_unique

private:
    int m_number;
    Kind m_kind = Kind::SingleByte;
    bool m_mapsAscii = false;
    std::array<char32_t, 256> m_single{};
    std::array<bool, 256> m_lead{};
    std::array<std::uint8_t, 256> m_leadIndex{};
    std::vector<char32_t> m_pairs;
};

// The Windows code page of an RTF \fcharset value, or -1 when the charset names none (the
// document's \ansicpg applies). Charset 2 (symbol fonts) gives kSymbolCodePage.
int codePageOfCharset(int charset) noexcept;
inline constexpr int kSymbolCodePage = 42;
// Pages of their own for the fonts symbol_fonts.h knows, numbered beyond any Windows code page.
inline constexpr int kSymbolFontCodePage = 0x10000;
inline constexpr int kWingdingsCodePage = 0x10001;

} // namespace richtext
