#include "text_encoding.h"

#include "symbol_fonts.h"

#include <cerrno>
#include <iconv.h>
#include <map>
#include <mutex>

namespace richtext {

namespace {

constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The characters beyond Latin-1 that the table gives lie in two spans, Œ (U+0152) to ˜ (U+02DC)
// and – (U+2013) to ™ (U+2122): the writer asks for every character of a document, and Greek,
// Cyrillic, Hebrew, Arabic or CJK text lies outside both.
constexpr bool mayBeInWindows1252(char16_t c) noexcept {
    return (c >= 0x0152 && c <= 0x02DC) || (c >= 0x2013 && c <= 0x2122);
}
static_assert([] {
    for (std::size_t i = 0; i < std::size(kWindows1252High); ++i) {
        const char16_t c = kWindows1252High[i];
        if (c != 0x80 + i && !mayBeInWindows1252(c))
            return false;
    }
    return true;
}());

const char* iconvName(int number) {
    switch (number) {
    case 437:
        return "CP437";
    case 850:
        return "CP850";
    case 852:
        return "CP852";
    case 866:
        return "CP866";
    case 874:
        return "CP874";
    case 932:
        return "CP932";
    case 936:
        return "CP936";
    case 949:
        return "CP949";
    case 950:
        return "CP950";
    case 1250:
        return "CP1250";
    case 1252:
        return "CP1252";
    case 1251:
        return "CP1251";
    case 1253:
        return "CP1253";
    case 1254:
        return "CP1254";
    case 1255:
        return "CP1255";
    case 1256:
        return "CP1256";
    case 1257:
        return "CP1257";
    case 1258:
        return "CP1258";
    case 1361:
        return "CP1361";
    case 10000:
        return "MACINTOSH";
    case 10001:
        return "CP932"; // as Windows reads Mac Japanese, with its wave dash and the like
    case 10007:
        return "MAC-CYRILLIC";
    case 10029:
        return "MAC-CENTRALEUROPE";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    default:
        return nullptr;
    }
}

// Converts one byte sequence; 0 when it is invalid, kIncomplete when it needs more bytes.
constexpr char32_t kIncomplete = 0xFFFFFFFF;
char32_t convert(iconv_t cd, const char* bytes, std::size_t n) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[4];
    for (std::size_t i = 0; i < n; ++i)
        in[i] = bytes[i];
    unsigned char outBytes[16];
    char* inPtr = in;
    std::size_t inLeft = n;
    char* outPtr = reinterpret_cast<char*>(outBytes);
    std::size_t outLeft = sizeof outBytes;
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    if (rc == static_cast<std::size_t>(-1))
        return errno == EINVAL ? kIncomplete : 0;
    // Pages with combining marks (1255, 1258) hold a base letter back until they see what
    // follows: ask for it.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    if (inLeft != 0 || sizeof outBytes - outLeft < 4)
        return inLeft != 0 ? kIncomplete : 0;
    // Only the first character: no page here maps one byte sequence to several.
    return char32_t(outBytes[0]) | char32_t(outBytes[1]) << 8 | char32_t(outBytes[2]) << 16 |
           char32_t(outBytes[3]) << 24;
}

} // namespace

char16_t windows1252Char(std::uint8_t b) noexcept {
    return b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char16_t(b);
}

std::uint8_t windows1252Byte(char16_t c) noexcept {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<std::uint8_t>(c);
    if (!mayBeInWindows1252(c))
        return 0;
    for (std::size_t i = 0; i < std::size(kWindows1252High); ++i) {
        // An unassigned byte holds its own number, which is no character to write.
        if (kWindows1252High[i] == c && c != 0x80 + i)
            return static_cast<std::uint8_t>(0x80 + i);
    }
    return 0;
}

std::optional<ByteOrderMark> byteOrderMark(std::string_view bytes) noexcept {
    using namespace std::string_view_literals;
    if (bytes.starts_with("\xFF\xFE\0\0"sv))
        return ByteOrderMark{UnicodeForm::Utf32LE, 4};
    if (bytes.starts_with("\0\0\xFE\xFF"sv))
        return ByteOrderMark{UnicodeForm::Utf32BE, 4};
    if (bytes.starts_with("\xFF\xFE"sv))
        return ByteOrderMark{UnicodeForm::Utf16LE, 2};
    if (bytes.starts_with("\xFE\xFF"sv))
        return ByteOrderMark{UnicodeForm::Utf16BE, 2};
    if (bytes.starts_with("\xEF\xBB\xBF"sv))
        return ByteOrderMark{UnicodeForm::Utf8, 3};
    return std::nullopt;
}

CodePage::CodePage(int number)
    : m_number(number) {
    for (int b = 0; b < 128; ++b)
        m_single[b] = char32_t(b);
    if (number == 65001) {
        m_kind = Kind::Utf8;
        for (int b = 128; b < 256; ++b)
            m_single[b] = U'\uFFFD';
        return;
    }
    if (number == kSymbolCodePage || number == kSymbolFontCodePage ||
        number == kWingdingsCodePage) {
        // Symbol fonts: each code is a glyph of the font, ASCII ones too. Windows puts the glyphs
        // in the private use area at U+F000, unless the font is one whose characters Unicode has.
        const SymbolFont font = number == kSymbolFontCodePage  ? SymbolFont::Symbol
                                : number == kWingdingsCodePage ? SymbolFont::Wingdings
                                                               : SymbolFont::None;
        for (int b = 0; b < 256; ++b)
            m_single[b] = symbolFontCharacter(font, static_cast<std::uint8_t>(b));
        m_mapsAscii = true;
        return;
    }
    // 1252 from the table here, which keeps the five bytes iconv leaves undefined as Windows does.
    const char* name = number == 1252 ? nullptr : iconvName(number);
    iconv_t cd = name ? iconv_open("UTF-32LE", name) : reinterpret_cast<iconv_t>(-1);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        m_number = 1252;
        for (int b = 128; b < 256; ++b)
            m_single[b] = windows1252Char(std::uint8_t(b));
        return;
    }
    for (int b = 128; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const char32_t c = convert(cd, &byte, 1);
        if (c == kIncomplete) {
            m_lead[b] = true;
            m_single[b] = U'\uFFFD';
        } else {
            m_single[b] = c == 0 ? U'\uFFFD' : c;
        }
    }
    int leads = 0;
    for (int b = 128; b < 256; ++b)
        if (m_lead[b])
            m_leadIndex[b] = static_cast<std::uint8_t>(leads++);
    if (leads > 0) {
        m_kind = Kind::DoubleByte;
        m_pairs.assign(std::size_t(leads) * 256, 0);
        for (int b = 128; b < 256; ++b) {
            if (!m_lead[b])
                continue;
            for (int t = 0; t < 256; ++t) {
                const char seq[2] = {static_cast<char>(b), static_cast<char>(t)};
                const char32_t c = convert(cd, seq, 2);
                m_pairs[std::size_t(m_leadIndex[b]) * 256 + t] = c == kIncomplete ? 0 : c;
            }
        }
    }
    iconv_close(cd);
}

const CodePage& CodePage::get(int number) {
    // Unknown numbers share 1252's entry: the cache holds one entry per page this file knows,
    // whatever numbers a document names.
    if (number != 65001 && number != kSymbolCodePage && number != kSymbolFontCodePage &&
        number != kWingdingsCodePage && !iconvName(number))
        number = 1252;
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<CodePage>> cache;
    const std::lock_guard lock(mutex);
    auto& slot = cache[number];
    if (!slot)
        slot = std::make_unique<CodePage>(number);
    return *slot;
}

int codePageOfCharset(int charset) noexcept {
    switch (charset) {
    case 0:
        return 1252;
    case 2:
        return kSymbolCodePage;
    case 77:
        return 10000;
    case 78:
        return 10001;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return -1;
    }
}

} // namespace richtext
