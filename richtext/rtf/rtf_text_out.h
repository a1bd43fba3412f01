// Where the reader puts the text it reads: kept whole as UTF-16, or written as UTF-8 to a sink a
// slice at a time. Either way the text's length counts UTF-16 units, which is all the reader asks
// of what it has written, so one reader serves both. It is written as a std::u16string is (the
// reader held one before), but never read back.
#pragma once

#include "rtf_reader.h"
#include "utf.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace richtext::rtf {

class TextOut {
public:
    // `bytes`: the size of the document, which its text never exceeds.
    TextOut(std::size_t bytes, TextSink* sink, Utf16Sink* units = nullptr)
        : m_sink(sink)
        , m_units16(units) {
        // Pages of the reserve that stay unused are never touched: reserving it all costs no
        // memory and saves the copies of growing. A sink's slices stay in the cache; the slice's
        // room is filled at once, so it is never asked for beyond the document's size (it still
        // grows when the UTF-8 is longer than the bytes).
        if (sink)
            m_utf8.resize(std::min(sink->sliceBytes, bytes) + kChunk);
        else if (units)
            m_text.resize(std::min(units->sliceUnits, bytes) + kChunk);
        else
            m_text.reserve(bytes + editingRoom(bytes));
    }

    std::size_t size() const noexcept { return m_units; }
    bool empty() const noexcept { return m_units == 0; }

    void push_back(char16_t c) {
        if (m_hold != Hold::None && held(c))
            return;
        if (!m_sink)
            *room16(1) = c;
        else if (c < 0x80 && m_highSurrogate == 0 && m_used < m_utf8.size())
            m_utf8[m_used++] = static_cast<char>(c);
        else
            utf8Unit(c);
        ++m_units;
    }

    // Bytes below 0x80, which stand for themselves. `readable`: how many bytes from s's first
    // may be read, when more than s's own; a short run is then copied 16 at once.
    void ascii(std::string_view s, std::size_t readable = 0) {
        if (m_hold != Hold::None) {
            for (const char c : s)
                push_back(static_cast<char16_t>(c));
            return;
        }
        const std::size_t n = s.size();
        if (m_sink) {
            if (m_highSurrogate != 0)
                lone();
            copy(s, room8(n < 16 && readable >= 16 ? 16 : n), readable >= 16);
            m_used += n;
        } else {
            widen(s, room16(n < 16 && readable >= 16 ? 16 : n), readable >= 16);
        }
        m_units += n;
    }

    TextOut& operator+=(std::u16string_view s) {
        for (const char16_t c : s)
            push_back(c);
        return *this;
    }

    // Gives the sink what it has been written once that is a slice; between tokens, so that a
    // slice ends where a token's text does.
    void handOn() {
        if (m_sink && m_used >= m_sink->sliceBytes)
            handOnAll();
        // Not while text is held: it is counted in m_units before it is written.
        if (m_units16 && m_hold == Hold::None && m_units - m_base >= m_units16->sliceUnits)
            handOnUnits();
    }

    // Text held back from here on, as a list label's is until it shows whether it holds more
    // than blanks: a label made from the list's numbering then takes the blanks' place.
    void hold() {
        if (m_hold == Hold::None)
            m_hold = Hold::Taking;
    }
    // The held text ends. True when it was blanks alone (or nothing), which stay held until
    // more text follows or dropHeld() drops them; anything else is written now.
    bool endHold() {
        if (m_hold != Hold::Taking)
            return false;
        if (m_held.find_first_not_of(u" \t") != std::u16string::npos) {
            release();
            return false;
        }
        m_hold = Hold::Blanks;
        return true;
    }
    void dropHeld() {
        if (m_hold != Hold::Blanks)
            return;
        m_units -= m_held.size();
        m_held.clear();
        m_hold = Hold::None;
    }

    // The end of the text: all of it to the sink, or the whole text.
    std::u16string finish() {
        if (m_hold != Hold::None)
            release();
        if (m_sink) {
            if (m_highSurrogate != 0)
                lone();
            handOnAll();
            return {};
        }
        if (m_units16) {
            handOnUnits();
            return {};
        }
        m_text.resize(m_units);
        // A document of pictures has much less text than bytes: give back what it won't use.
        if (m_text.capacity() > 2 * m_text.size() + 4096)
            m_text.shrink_to_fit();
        return std::move(m_text);
    }

private:
    enum class Hold : std::uint8_t { None, Taking, Blanks };

    // Whether c joins the held text rather than the text: while the held text is taken, it
    // does; after it, c writes the held text first.
    bool held(char16_t c) {
        if (m_hold == Hold::Taking && m_held.size() < kMaxHeld) {
            m_held.push_back(c);
            ++m_units;
            return true;
        }
        release(); // after the held text, or past any label's length: as it is
        return false;
    }

    void release() {
        m_units -= m_held.size();
        m_hold = Hold::None;
        for (const char16_t c : m_held)
            push_back(c);
        m_held.clear();
    }

    // Room grows by this much at a time (units or bytes): the string is filled before it is
    // written, so growing a unit or a run at a time would fill each of them separately.
    static constexpr std::size_t kChunk = 4096;

    // Room for n more units after the m_units written; the string's size is what was filled.
    char16_t* room16(std::size_t n) {
        const std::size_t at = m_units - m_base;
        if (m_units16 && m_text.size() - at < n)
            m_text.resize(at + std::max(n, kChunk));
        // Never past the reserve but for what must be: growing it would copy the whole text.
        if (m_text.size() - at < n)
            m_text.resize(std::max(at + n, std::min(at + kChunk, m_text.capacity())));
        return m_text.data() + at;
    }

    void handOnUnits() {
        if (m_units > m_base)
            m_units16->write(std::u16string_view(m_text.data(), m_units - m_base));
        m_base = m_units;
    }

    char* room8(std::size_t n) {
        if (m_utf8.size() - m_used < n)
            m_utf8.resize(m_used + std::max(n, kChunk));
        return m_utf8.data() + m_used;
    }

    static void copy(std::string_view s, char* out, [[maybe_unused]] bool sixteen) noexcept {
#if defined(__SSE2__)
        if (s.size() < 16 && sixteen) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data())));
            return;
        }
#endif
        std::memcpy(out, s.data(), s.size());
    }

    // Most of a document's text goes through here, in runs of a few words. `sixteen`: the 16
    // bytes from s's first may be read, and as many units written, whatever s's size.
    static void widen(std::string_view s, char16_t* out, [[maybe_unused]] bool sixteen) noexcept {
        const std::size_t n = s.size();
        std::size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        if (n < 16 && sixteen) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data()));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
            return;
        }
        for (; i + 16 <= n; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8),
                             _mm_unpackhi_epi8(bytes, zero));
        }
        if (i < n && n >= 16) {
            // The last 16 again, overlapping what is done, rather than one at a time.
            i = n - 16;
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8),
                             _mm_unpackhi_epi8(bytes, zero));
            return;
        }
#endif
        for (; i < n; ++i)
            out[i] = static_cast<char16_t>(s[i]);
    }

    // As utf16ToUtf8 writes a unit: a pair of surrogates as one character, a lone one as U+FFFD.
    void utf8Unit(char16_t c) {
        if (m_highSurrogate != 0) {
            if (c >= 0xDC00 && c <= 0xDFFF) {
                const char32_t cp =
                    0x10000 + ((char32_t(m_highSurrogate) - 0xD800) << 10) + (char32_t(c) - 0xDC00);
                m_highSurrogate = 0;
                put(cp);
                return;
            }
            lone();
        }
        if (c >= 0xD800 && c <= 0xDBFF)
            m_highSurrogate = c;
        else
            put(c >= 0xDC00 && c <= 0xDFFF ? 0xFFFD : char32_t(c));
    }

    void lone() {
        m_highSurrogate = 0;
        put(0xFFFD);
    }

    void put(char32_t cp) {
        m_used = static_cast<std::size_t>(encodeUtf8(cp, room8(4)) - m_utf8.data());
    }

    void handOnAll() {
        if (m_used == 0)
            return;
        m_sink->write(std::string_view(m_utf8.data(), m_used));
        m_used = 0;
    }

    TextSink* m_sink;
    std::size_t m_units = 0; // of UTF-16, written so far in either form
    Utf16Sink* m_units16;    // when given, m_text holds the slice from unit m_base on
    std::size_t m_base = 0;
    std::u16string m_text; // without a sink: the text, m_units of it; filled beyond
    std::string m_utf8;    // with a sink: the slice being gathered, m_used of it
    std::size_t m_used = 0;
    char16_t m_highSurrogate = 0; // with a sink: the first half of a pair, until the next unit
    static constexpr std::size_t kMaxHeld = 256;
    Hold m_hold = Hold::None;
    std::u16string m_held; // counted in m_units already
};

} // namespace richtext::rtf
