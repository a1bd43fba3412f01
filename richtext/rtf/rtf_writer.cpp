#include "rtf_writer.h"

#include "text_encoding.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace richtext {

namespace {

// Characters written as themselves: printable ASCII except RTF's three special characters.
constexpr bool isLiteral(char16_t c) {
    return c >= 0x20 && c < 0x7F && c != u'\\' && c != u'{' && c != u'}';
}

// Owns RTF's lexical rules, so the writer never concatenates raw markup: a control word needs a
// delimiting space only when literal text follows it, and text is escaped on the way in.
class Emitter {
public:
    explicit Emitter(std::string& out)
        : m_out(out) {}

    void groupBegin() { put('{'); }
    void groupEnd() { put('}'); }

    void word(std::string_view name) {
        m_out.push_back('\\');
        m_out.append(name);
        m_delimit = true;
    }

    void word(std::string_view name, int parameter) {
        word(name);
        appendNumber(parameter);
    }

    // A line break in the file, between tokens, where RTF ignores it; it also ends a control word.
    void lineBreak() { put('\n'); }

    void text(std::u16string_view text) {
        const std::size_t n = text.size();
        std::size_t i = 0;
        while (i < n) {
            const std::size_t start = i;
            while (i < n && isLiteral(text[i]))
                ++i;
            if (i > start)
                literalRun(text.substr(start, i - start));
            if (i == n)
                break;
            special(text[i]);
            ++i;
        }
    }

private:
    void put(char c) {
        m_out.push_back(c);
        m_delimit = false;
    }

    void literalRun(std::u16string_view run) {
        if (m_delimit) {
            m_out.push_back(' ');
            m_delimit = false;
        }
        const std::size_t old = m_out.size();
        m_out.resize(old + run.size());
        char* p = m_out.data() + old;
        for (const char16_t c : run)
            *p++ = static_cast<char>(c);
    }

    void special(char16_t c) {
        switch (c) {
        case u'\\':
        case u'{':
        case u'}':
            m_out.push_back('\\');
            put(static_cast<char>(c));
            return;
        case u'\n':
            word("par");
            lineBreak();
            return;
        case u'\t':
            word("tab");
            return;
        default:
            // Control characters too: as \uN they come back exactly, where a raw byte would be
            // dropped as formatting whitespace or taken for markup.
            unicode(c);
        }
    }

    void unicode(char16_t c) {
        // RTF's parameter is a signed 16-bit number: units above 0x7FFF are written negative.
        word("u", static_cast<std::int16_t>(c));
        const unsigned char fallback = c >= 0x80 ? windows1252Byte(c) : 0;
        if (fallback == 0) {
            put('?');
            return;
        }
        static constexpr char hex[] = "0123456789abcdef";
        m_out.append("\\'");
        m_out.push_back(hex[fallback >> 4]);
        put(hex[fallback & 0xF]);
    }

    void appendNumber(int value) {
        char buffer[16];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
    }

    std::string& m_out;
    bool m_delimit = false;
};

} // namespace

std::string writeDocument(std::u16string_view text) {
    std::string out;
    // Most text is ASCII and stays one byte per character; the rest grows the string as it must.
    out.reserve(96 + text.size() + text.size() / 8);
    Emitter rtf(out);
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
    rtf.lineBreak();
    rtf.text(text);
    rtf.groupEnd();
    return out;
}

} // namespace richtext
