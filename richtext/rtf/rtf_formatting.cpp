#include "rtf_formatting.h"

#include "rtf_control_words.h"
#include "rtf_tokenizer.h"

#include <algorithm>
#include <vector>

namespace richtext::rtf {

namespace {

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), word) != names.end();
}

// Whether the values seen differ: one font throughout is no formatting, a second one is.
class Distinct {
public:
    void add(std::int32_t value) {
        if (!m_seen) {
            m_first = value;
            m_seen = true;
        } else if (value != m_first) {
            m_several = true;
        }
    }
    bool several() const { return m_several; }

private:
    std::int32_t m_first = 0;
    bool m_seen = false;
    bool m_several = false;
};

bool isHyperlink(std::string_view instruction) {
    const auto start = instruction.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return false;
    constexpr std::string_view hyperlink = "HYPERLINK";
    const std::string_view word = instruction.substr(start, hyperlink.size());
    return std::equal(word.begin(), word.end(), hyperlink.begin(), hyperlink.end(),
                      [](char a, char b) { return (a & ~0x20) == b; });
}

class Scanner {
public:
    explicit Scanner(std::string_view bytes)
        : m_tokens(bytes) {}

    Formatting run() {
        for (Token t = m_tokens.next(); t.kind != TokenKind::End; t = m_tokens.next())
            take(t);
        m_found.fonts = m_fonts.several();
        m_found.sizes = m_sizes.several();
        return m_found;
    }

private:
    void take(const Token& t) {
        switch (t.kind) {
        case TokenKind::GroupBegin:
            ++m_depth;
            m_groupStart = true;
            m_starred = false;
            return;
        case TokenKind::GroupEnd:
            // Stray braces take the depth below zero, where -1 must not read as an open field.
            if (m_instructionDepth >= 0 && m_depth == m_instructionDepth) {
                if (isHyperlink(m_instruction))
                    ++m_found.hyperlinks;
                else
                    ++m_found.fields;
                m_instructionDepth = -1;
            }
            if (m_depth == m_skipDepth)
                m_skipDepth = -1;
            --m_depth;
            m_groupStart = false;
            return;
        case TokenKind::ControlSymbol:
            if (m_groupStart && t.text == "*") {
                m_starred = true;
                return;
            }
            break;
        case TokenKind::ControlWord:
            if (!skipping())
                word(t);
            break;
        case TokenKind::Text:
            // Enough to name the field; a run of form data in it is not copied.
            if (!skipping() && m_instructionDepth >= 0 && m_instruction.size() < 64)
                m_instruction.append(t.text.substr(0, 64 - m_instruction.size()));
            break;
        default:
            break;
        }
        m_groupStart = false;
    }

    bool skipping() const { return m_skipDepth >= 0; }

    void skipGroup() { m_skipDepth = m_depth; }

    void word(const Token& t) {
        const std::string_view w = t.text;
        const bool on = !t.hasParam || t.param != 0;
        // A field's instruction is code, not text: only what it is counts.
        if (m_instructionDepth >= 0 || (m_groupStart && destination(w)))
            return;

        if (w == "b")
            m_found.bold |= on;
        else if (w == "i")
            m_found.italic |= on;
        else if (w.starts_with("ul") && w != "ulnone" && w != "ulc")
            m_found.underline |= on;
        else if (w == "strike" || w == "striked")
            m_found.strikeout |= on;
        else if (isOneOf(w, {"super", "sub", "up", "dn"}))
            m_found.raised |= on;
        else if (w == "f" && t.hasParam)
            m_fonts.add(t.param);
        else if (w == "fs" && t.hasParam)
            m_sizes.add(t.param);
        else if (isOneOf(w, {"cf", "cb", "highlight", "chcbpat", "cbpat"}))
            m_found.colours |= t.hasParam && t.param > 0;
        else if (isOneOf(w, {"s", "cs", "ds", "ts"}))
            m_found.styles |= t.hasParam && t.param > 0;
        else if (isOneOf(w, {"qc", "qr", "qj", "qd", "qk", "qt"}))
            m_found.paragraphLayout = true;
        else if (isOneOf(w, {"li", "ri", "fi", "lin", "rin", "sb", "sa", "sl"}))
            m_found.paragraphLayout |= t.hasParam && t.param != 0;
        else if (w == "ls" || w == "ilvl")
            m_found.lists = true;
        else if (w == "page" || w == "pagebb")
            m_found.pageBreaks = true;
        else
            table(w);
    }

    // A table is a run of rows; a paragraph outside any row ends it.
    void table(std::string_view w) {
        if (w == "trowd" || w == "intbl") {
            if (!m_inTable)
                ++m_found.tables;
            m_inTable = true;
            m_paragraphInTable |= w == "intbl";
        } else if (w == "pard") {
            m_paragraphInTable = false;
        } else if (w == "par" && !m_paragraphInTable) {
            m_inTable = false;
        }
    }

    // The first word of a group: true when it names a group that was noted here and is not to
    // be looked into further.
    bool destination(std::string_view w) {
        if (w == "fldinst") {
            m_instructionDepth = m_depth;
            m_instruction.clear();
            return true;
        }
        if (w == "pict" || w == "shp" || w == "object")
            ++m_found.pictures;
        else if (w == "footnote")
            ++m_found.footnotes;
        else if (w.starts_with("header"))
            m_found.headers = true;
        else if (w.starts_with("footer"))
            m_found.footers = true;
        else if (w == "annotation")
            ++m_found.comments;
        else if (w == "listtext" || w == "pntext" || w == "pn")
            m_found.lists = true;
        else if (w == "shppict" || w == "field" || w == "fldrslt")
            return true; // looked into: the picture, the field's instruction, its visible text

        // Besides the groups a reader skips: the font table, the notes, and list labels, whose
        // list is noted instead.
        const bool noted =
            isSkippedDestination(w) || isOneOf(w, {"fonttbl", "footnote", "listtext", "pntext"});
        if (noted || (m_starred && !isFormattingWord(w)) || w == "annotation" || w == "pn") {
            skipGroup();
            return true;
        }
        return false;
    }

    Tokenizer m_tokens;
    Formatting m_found;
    Distinct m_fonts;
    Distinct m_sizes;
    int m_depth = 0;
    int m_skipDepth = -1;
    bool m_groupStart = false;
    bool m_starred = false;
    int m_instructionDepth = -1;
    std::string m_instruction;
    bool m_inTable = false;
    bool m_paragraphInTable = false;
};

std::string counted(int count, const char* one, const char* many) {
    return count == 1 ? std::string(one) : std::to_string(count) + " " + many;
}

} // namespace

Formatting scanFormatting(std::string_view bytes) {
    if (!bytes.starts_with("{\\rtf"))
        return {};
    return Scanner(bytes).run();
}

std::string describeFormatting(const Formatting& found) {
    std::vector<std::string> parts;
    const auto note = [&](bool present, std::string words) {
        if (present)
            parts.push_back(std::move(words));
    };
    note(found.bold, "bold text");
    note(found.italic, "italic text");
    note(found.underline, "underlined text");
    note(found.strikeout, "struck-out text");
    note(found.raised, "superscript or subscript");
    note(found.fonts, "several fonts");
    note(found.sizes, "several text sizes");
    note(found.colours, "colours");
    note(found.styles, "styles");
    note(found.paragraphLayout, "paragraph layout");
    note(found.lists, "lists");
    note(found.tables > 0, counted(found.tables, "a table", "tables"));
    note(found.pictures > 0, counted(found.pictures, "a picture", "pictures"));
    note(found.footnotes > 0, counted(found.footnotes, "a footnote", "footnotes"));
    note(found.headers && found.footers, "headers and footers");
    note(found.headers && !found.footers, "headers");
    note(found.footers && !found.headers, "footers");
    note(found.fields > 0, counted(found.fields, "a field", "fields"));
    note(found.hyperlinks > 0, counted(found.hyperlinks, "a hyperlink", "hyperlinks"));
    note(found.comments > 0, counted(found.comments, "a comment", "comments"));
    note(found.pageBreaks, "page breaks");

    std::string words;
    for (const std::string& part : parts)
        words += (words.empty() ? "" : ", ") + part;
    return words;
}

} // namespace richtext::rtf
