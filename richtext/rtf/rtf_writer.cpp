#include "rtf_writer.h"

#include "text_encoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace richtext {

namespace {

// Characters written as themselves: printable ASCII except RTF's three special characters.
constexpr bool isLiteral(char16_t c) {
    return c >= 0x20 && c < 0x7F && c != u'\\' && c != u'{' && c != u'}';
}

// Copies the literal characters from `p` to `out`, eight at a time, up to the first other one or
// until fewer than eight are left. It writes eight bytes for the last block even when only some
// of them are literal: `out` needs room for them.
inline void copyLiterals(const char16_t*& p, const char16_t* end, char*& out) {
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi16(0x20), above = _mm_set1_epi16(0x7E);
    const __m128i backslash = _mm_set1_epi16('\\'), open = _mm_set1_epi16('{'),
                  close = _mm_set1_epi16('}');
    while (end - p >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed compares: units of 0x8000 and above count as negative, so as not literal.
        const __m128i printable = _mm_andnot_si128(
            _mm_or_si128(_mm_cmplt_epi16(units, below), _mm_cmpgt_epi16(units, above)),
            _mm_set1_epi16(-1));
        const __m128i special =
            _mm_or_si128(_mm_cmpeq_epi16(units, backslash),
                         _mm_or_si128(_mm_cmpeq_epi16(units, open), _mm_cmpeq_epi16(units, close)));
        const unsigned literal =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(special, printable)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
        // A whole block is the usual case, taken without waiting for the count below: the next
        // load depends on it.
        if (literal == 0xFFFF) {
            p += 8;
            out += 8;
            continue;
        }
        // Two bits a unit: the literal ones before the first other.
        const int lead = std::countr_one(literal) / 2;
        p += lead;
        out += lead;
        return;
    }
#else
    (void)p, (void)end, (void)out;
#endif
}

// What each UTF-16 unit of text becomes, made once for each block of 256 units a document uses:
// a text in another script is written a copy per character, with no branch on what it is.
class Escapes {
public:
    // Whole, it is copied in one 16-byte move and `length` of it kept.
    struct Escape {
        char bytes[13];
        std::uint8_t length;
        bool literal;  // written as itself, so a control word before it needs a space
        bool delimits; // a control word, which literal text after it must be parted from
    };
    static_assert(sizeof(Escape) == 16);

    const Escape& operator[](char16_t c) {
        const std::unique_ptr<Escape[]>& block = m_blocks[c >> 8];
        if (!block) [[unlikely]]
            make(c >> 8);
        return block[c & 0xFF];
    }

private:
    void make(unsigned block) {
        m_blocks[block] = std::make_unique<Escape[]>(256);
        for (unsigned i = 0; i < 256; ++i)
            m_blocks[block][i] = escape(static_cast<char16_t>(block << 8 | i));
    }

    static Escape escape(char16_t c) {
        Escape e{};
        const auto set = [&e](std::string_view bytes) {
            bytes.copy(e.bytes, bytes.size());
            e.length = static_cast<std::uint8_t>(bytes.size());
        };
        if (isLiteral(c)) {
            e.bytes[0] = static_cast<char>(c);
            e.length = 1;
            e.literal = true;
            return e;
        }
        switch (c) {
        case u'\\':
        case u'{':
        case u'}':
            e.bytes[0] = '\\';
            e.bytes[1] = static_cast<char>(c);
            e.length = 2;
            return e;
        case u'\n': // \par, ended by a line break in the file
            set("\\par\n");
            return e;
        case u'\t':
            set("\\tab");
            e.delimits = true;
            return e;
        default:
            break;
        }
        // Control characters too: as \uN they come back exactly, where a raw byte would be
        // dropped as formatting whitespace or taken for markup. RTF's parameter is a signed
        // 16-bit number: units above 0x7FFF are written negative.
        char* out = e.bytes;
        *out++ = '\\';
        *out++ = 'u';
        out = std::to_chars(out, out + 6, static_cast<std::int16_t>(c)).ptr;
        // A reader that skips the fallback by counting characters must see it as one: some take
        // a literal "?" for the start of the text after it, while every reader knows \'3f.
        const unsigned char byte = c >= 0x80 ? windows1252Byte(c) : 0;
        const unsigned char fallback = byte == 0 ? '?' : byte;
        static constexpr char hex[] = "0123456789abcdef";
        *out++ = '\\';
        *out++ = '\'';
        *out++ = hex[fallback >> 4];
        *out++ = hex[fallback & 0xF];
        e.length = static_cast<std::uint8_t>(out - e.bytes);
        return e;
    }

    std::array<std::unique_ptr<Escape[]>, 256> m_blocks;
};

// Owns RTF's lexical rules, so the writer never concatenates raw markup: a control word needs a
// delimiting space only when literal text follows it, and text is escaped on the way in.
//
// It writes into the string's own characters at a position of its own: the string is sized up
// front (for the whole text at a byte a character, or for a piece) and grown when markup fills
// it, and cut to what was written by finish(). Appending a character at a time, or a run after
// zero-filling room for it, took a 10 MB document twice as long. With a sink, every piece of about
// `pieceSize` bytes goes to it and the string is used again for the next.
class Emitter {
public:
    Emitter(std::string& out, std::size_t expected,
            const std::function<void(std::string_view)>* sink = nullptr,
            std::size_t pieceSize = std::string::npos)
        : m_out(out)
        , m_sink(sink)
        , m_pieceSize(std::max<std::size_t>(pieceSize, 64))
        , m_slice(std::min(sliceUnits, m_pieceSize / maxBytesPerUnit)) {
        m_out.resize(sink ? m_pieceSize + m_slice * maxBytesPerUnit + 64 : expected);
    }

    void groupBegin() { put('{'); }
    void groupEnd() { put('}'); }

    void word(std::string_view name) {
        room(name.size() + 1);
        m_out[m_at++] = '\\';
        name.copy(m_out.data() + m_at, name.size());
        m_at += name.size();
        m_delimit = true;
    }

    // \*: a reader that does not know the destination that follows skips its group.
    void ignorable() {
        raw("\\*");
        m_delimit = false;
    }

    void word(std::string_view name, int parameter) {
        word(name);
        char buffer[16];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, parameter);
        raw(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
    }

    // A line break in the file, between tokens, where RTF ignores it; it also ends a control word.
    void lineBreak() { put('\n'); }

    // The text a slice at a time, with room made once for the slice's worst case, so that the
    // loop over its characters writes without checking the string's size; with a sink, a slice
    // is small enough for a piece to stay near `pieceSize`.
    void text(std::u16string_view text) {
        const char16_t* p = text.data();
        const char16_t* const end = p + text.size();
        while (p != end) {
            const char16_t* const stop = p + std::min(static_cast<std::size_t>(end - p), m_slice);
            room(static_cast<std::size_t>(stop - p) * maxBytesPerUnit + slack);
            char* const start = m_out.data() + m_at;
            char* const out = escape(p, stop, start);
            m_at += static_cast<std::size_t>(out - start);
            p = stop;
            if (m_sink && m_at >= m_pieceSize)
                flush();
        }
    }

    void finish() {
        if (m_sink) {
            flush();
            return;
        }
        m_out.resize(m_at);
    }

private:
    void flush() {
        if (m_at > 0)
            (*m_sink)(std::string_view(m_out.data(), m_at));
        m_at = 0;
    }

    // Makes room for `n` more bytes.
    void room(std::size_t n) {
        if (m_out.size() - m_at < n)
            m_out.resize(std::max(m_at + n, m_out.size() + m_out.size() / 2));
    }

    void put(char c) {
        room(1);
        m_out[m_at++] = c;
        m_delimit = false;
    }

    // Bytes that continue the token before them, a control word's parameter.
    void raw(std::string_view bytes) {
        room(bytes.size());
        bytes.copy(m_out.data() + m_at, bytes.size());
        m_at += bytes.size();
    }

    // Writes [p, stop) escaped at `out`, which has room for maxBytesPerUnit bytes a unit and
    // `slack` more; returns the end of what it wrote. A run of literal text (most of a document)
    // is copied eight characters at a time, any other character is looked up and copied whole.
    char* escape(const char16_t* p, const char16_t* const stop, char* out) {
        bool delimit = m_delimit;
        while (p != stop) {
            const Escapes::Escape& e = m_escapes[*p];
            if (e.literal) {
                // A space first when literal text follows a control word.
                *out = ' ';
                out += delimit;
                delimit = false;
                const char16_t* const before = p;
                copyLiterals(p, stop, out);
                if (p != before)
                    continue;
                // Fewer than eight left: one at a time, as any other.
            }
            std::memcpy(out, &e, sizeof e);
            out += e.length;
            delimit = e.delimits;
            ++p;
        }
        m_delimit = delimit;
        return out;
    }

    // The longest a unit of text becomes, "\u-32768\'3f"; what a copy of an escape writes beyond
    // it; and the units of a slice.
    static constexpr std::size_t maxBytesPerUnit = 12;
    static constexpr std::size_t slack = sizeof(Escapes::Escape) + 1;
    static constexpr std::size_t sliceUnits = 4096;

    std::string& m_out;
    const std::function<void(std::string_view)>* m_sink;
    std::size_t m_pieceSize;
    std::size_t m_slice; // units of text escaped between two checks of the room left
    Escapes m_escapes;
    std::size_t m_at = 0;
    bool m_delimit = false;
};

// The program named as the writer of each document.
#ifndef NIMO_VERSION
#define NIMO_VERSION ""
#endif
constexpr std::u16string_view generator =
    sizeof(NIMO_VERSION) > 1 ? u"NiMo " NIMO_VERSION ";" : u"NiMo;";

void emitDocument(Emitter& rtf, const TextRuns& runs) {
    rtf.groupBegin();
    rtf.word("rtf", 1);
    rtf.word("ansi");
    rtf.word("ansicpg", 1252);
    rtf.word("deff", 0);
    rtf.word("uc", 1);
    rtf.groupBegin();
    rtf.word("fonttbl");
    rtf.groupBegin();
    rtf.word("f", 0);
    rtf.word("fnil");
    rtf.word("fcharset", 0);
    rtf.text(u"Arial;");
    rtf.groupEnd();
    rtf.groupEnd();
    // Readers treat files of programs they know better; LibreOffice, for one, keeps runs of
    // spaces as they are only in a file that names its generator.
    rtf.groupBegin();
    rtf.ignorable();
    rtf.word("generator");
    rtf.text(generator);
    rtf.groupEnd();
    rtf.lineBreak();
    // Paragraph and character defaults, and the font, before the first character: readers that
    // set up a paragraph only at its first control word (unrtf) would otherwise lose escaped
    // braces at the very start of the text.
    rtf.word("pard");
    rtf.word("plain");
    rtf.word("f", 0);
    // Each unit is written on its own (a pair as two \uN), and the emitter keeps what the last
    // one asks of the next: a run may end anywhere.
    runs([&rtf](std::u16string_view run) { rtf.text(run); });
    rtf.groupEnd();
    rtf.finish();
}

} // namespace

std::string writeDocument(std::u16string_view text) {
    std::string out;
    // Most text is ASCII and stays one byte per character; the rest grows the string as it must.
    Emitter rtf(out, 96 + text.size() + text.size() / 8);
    emitDocument(rtf, [text](const auto& run) { run(text); });
    return out;
}

void writeDocument(std::u16string_view text, const std::function<void(std::string_view)>& sink,
                   std::size_t pieceSize) {
    writeDocument([text](const auto& run) { run(text); }, sink, pieceSize);
}

void writeDocument(const TextRuns& runs, const std::function<void(std::string_view)>& sink,
                   std::size_t pieceSize) {
    std::string piece;
    Emitter rtf(piece, 0, &sink, pieceSize);
    emitDocument(rtf, runs);
}

} // namespace richtext
