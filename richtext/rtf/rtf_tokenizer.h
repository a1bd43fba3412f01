// RTF's lexical layer: braces, control words with their parameters, control symbols, \'hh
// bytes, \binN data and runs of text. It knows nothing of what a word means, except \bin, whose
// parameter says how many of the following bytes are data rather than RTF.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace richtext::rtf {

enum class TokenKind : std::uint8_t {
    GroupBegin,
    GroupEnd,
    ControlWord,   // text = the word's letters; hasParam/param
    ControlSymbol, // text = the one character after the backslash; "\\\n" for backslash-newline
    HexByte,       // param = the byte of \'hh
    Text,          // text = a run of bytes that stand for themselves: all ASCII or all above 127
    Binary,        // text = the data bytes of \binN
    End,           // the bytes are used up; truncated is set when a token was cut off
};

struct Token {
    TokenKind kind = TokenKind::End;
    bool hasParam = false;
    std::int32_t param = 0;
    std::string_view text;
    std::size_t offset = 0; // of the token's first byte, for diagnostics
};

// Never fails: malformed input still ends in an End token. Runs in time linear in the bytes.
class Tokenizer {
public:
    explicit Tokenizer(std::string_view bytes) noexcept
        : m_bytes(bytes) {}

    Token next() noexcept {
        const std::size_t n = m_bytes.size();
        while (m_pos < n) {
            const char c = m_bytes[m_pos];
            switch (c) {
            case '{':
                return single(TokenKind::GroupBegin);
            case '}':
                return single(TokenKind::GroupEnd);
            case '\\':
                return control();
            case '\r':
            case '\n':
            case '\0':
                // Line ends only wrap the file; NUL bytes are padding some writers leave.
                ++m_pos;
                continue;
            default: {
                // A run is all ASCII or all 8-bit bytes, so that the reader copies the first kind
                // without looking at each byte again.
                const std::size_t start = m_pos;
                if (static_cast<std::uint8_t>(c) >= 0x80) {
                    while (++m_pos < n && static_cast<std::uint8_t>(m_bytes[m_pos]) >= 0x80) {
                    }
                } else {
                    m_pos = asciiTextEnd(m_bytes, m_pos + 1);
                }
                Token t;
                t.kind = TokenKind::Text;
                t.text = m_bytes.substr(start, m_pos - start);
                t.offset = start;
                return t;
            }
            }
        }
        Token t;
        t.offset = n;
        return t;
    }

    // True once a control word or \bin data was cut off by the end of the bytes.
    bool truncated() const noexcept { return m_truncated; }
    std::size_t position() const noexcept { return m_pos; }

private:
    static constexpr std::array<bool, 256> kStopsText = [] {
        std::array<bool, 256> a{};
        a['{'] = a['}'] = a['\\'] = a['\r'] = a['\n'] = a['\0'] = true;
        for (std::size_t b = 0x80; b < 0x100; ++b)
            a[b] = true;
        return a;
    }();

    // Where the run of ASCII text that goes on at `pos` ends: the first byte that stops text.
    // Sixteen bytes at a time where SSE2 is there; text is most of a document's bytes.
    static std::size_t asciiTextEnd(std::string_view bytes, std::size_t pos) noexcept {
        const std::size_t n = bytes.size();
#if defined(__SSE2__)
        // Below 0x0E as signed bytes: the three control characters that stop text, a few that
        // do not (a tab), and every byte above 127. Fewer comparisons than one per stop.
        const __m128i open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}'),
                      backslash = _mm_set1_epi8('\\'), low = _mm_set1_epi8(0x0E);
        while (n - pos >= 16) {
            const __m128i chunk =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + pos));
            const __m128i stops = _mm_or_si128(
                _mm_or_si128(_mm_cmplt_epi8(chunk, low), _mm_cmpeq_epi8(chunk, backslash)),
                _mm_or_si128(_mm_cmpeq_epi8(chunk, open), _mm_cmpeq_epi8(chunk, close)));
            for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops)); mask != 0;
                 mask &= mask - 1) {
                const std::size_t at = pos + static_cast<std::size_t>(__builtin_ctz(mask));
                if (kStopsText[static_cast<std::uint8_t>(bytes[at])])
                    return at;
            }
            pos += 16;
        }
#endif
        while (pos < n && !kStopsText[static_cast<std::uint8_t>(bytes[pos])])
            ++pos;
        return pos;
    }

    static constexpr bool isLetter(char c) noexcept {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    static constexpr bool isDigit(char c) noexcept {
        return c >= '0' && c <= '9';
    }
    static constexpr int hexValue(char c) noexcept {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    Token single(TokenKind kind) noexcept {
        Token t;
        t.kind = kind;
        t.offset = m_pos++;
        return t;
    }

    Token control() noexcept {
        const std::size_t n = m_bytes.size();
        Token t;
        t.offset = m_pos++;
        if (m_pos >= n) {
            m_truncated = true;
            return t; // End
        }
        const char c = m_bytes[m_pos];
        if (isLetter(c)) {
            const std::size_t start = m_pos;
            while (++m_pos < n && isLetter(m_bytes[m_pos])) {
            }
            t.kind = TokenKind::ControlWord;
            t.text = m_bytes.substr(start, m_pos - start);
            bool negative = false;
            if (m_pos + 1 < n && m_bytes[m_pos] == '-' && isDigit(m_bytes[m_pos + 1])) {
                negative = true;
                ++m_pos;
            }
            if (m_pos < n && isDigit(m_bytes[m_pos])) {
                // Saturates: a parameter out of range stays out of range, never wraps.
                std::int64_t value = 0;
                for (; m_pos < n && isDigit(m_bytes[m_pos]); ++m_pos)
                    if (value < (std::int64_t(1) << 32))
                        value = value * 10 + (m_bytes[m_pos] - '0');
                if (negative)
                    value = -value;
                t.hasParam = true;
                t.param = static_cast<std::int32_t>(value < INT32_MIN   ? INT32_MIN
                                                    : value > INT32_MAX ? INT32_MAX
                                                                        : value);
            }
            if (m_pos < n && m_bytes[m_pos] == ' ')
                ++m_pos;
            if (t.hasParam && t.param > 0 && t.text.size() == 3 && t.text[0] == 'b' &&
                t.text[1] == 'i' && t.text[2] == 'n') {
                const std::size_t want = static_cast<std::size_t>(t.param);
                const std::size_t have = n - m_pos;
                if (want > have)
                    m_truncated = true;
                t.kind = TokenKind::Binary;
                t.text = m_bytes.substr(m_pos, want < have ? want : have);
                m_pos += t.text.size();
            }
            return t;
        }
        if (c == '\'') {
            // One hex digit is taken as the byte (as Word does with \'3?); none, and the
            // backslash-quote stands for nothing.
            ++m_pos;
            int value = -1;
            if (m_pos < n && (value = hexValue(m_bytes[m_pos])) >= 0) {
                ++m_pos;
                if (m_pos < n && hexValue(m_bytes[m_pos]) >= 0)
                    value = value * 16 + hexValue(m_bytes[m_pos++]);
                t.kind = TokenKind::HexByte;
                t.param = value;
                return t;
            }
            if (m_pos >= n)
                m_truncated = true;
            t.kind = TokenKind::ControlSymbol;
            t.text = "'";
            return t;
        }
        ++m_pos;
        t.kind = TokenKind::ControlSymbol;
        t.text = c == '\r' ? std::string_view("\n") : m_bytes.substr(m_pos - 1, 1);
        if (c == '\r' && m_pos < n && m_bytes[m_pos] == '\n')
            ++m_pos;
        return t;
    }

    std::string_view m_bytes;
    std::size_t m_pos = 0;
    bool m_truncated = false;
};

} // namespace richtext::rtf
