#include "rtf_formatting.h"

#include "rtf_control_words.h"
#include "rtf_detect.h"
#include "rtf_tokenizer.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace richtext::rtf {

namespace {

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), word) != names.end();
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The values seen: whether they differ, and the one there is when they do not.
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
    bool seen() const { return m_seen; }
    bool several() const { return m_several; }
    std::int32_t first() const { return m_first; }

private:
    std::int32_t m_first = 0;
    bool m_seen = false;
    bool m_several = false;
};

// A field's kind: the first word of its instruction.
std::string_view fieldKind(std::string_view instruction) {
    const std::string_view words = trimmed(instruction);
    return words.substr(0, words.find_first_of(" \\\""));
}

// What this program's writer writes its text in, and what a reader assumes where a document
// names no size: text in them loses nothing.
constexpr std::string_view writersFont = "Arial";
constexpr std::int32_t defaultSize = 24; // half-points

// The page RTF assumes where a document gives none, in twips: a save as plain text gives none.
struct PageDefault {
    std::string_view word;
    std::int32_t value;
    bool Formatting::*kind;
};
constexpr PageDefault pageDefaults[] = {
    {"paperw", 12240, &Formatting::pageSize}, {"paperh", 15840, &Formatting::pageSize},
    {"pgwsxn", 12240, &Formatting::pageSize}, {"pghsxn", 15840, &Formatting::pageSize},
    {"margl", 1800, &Formatting::margins},    {"margr", 1800, &Formatting::margins},
    {"margt", 1440, &Formatting::margins},    {"margb", 1440, &Formatting::margins},
    {"marglsxn", 1800, &Formatting::margins}, {"margrsxn", 1800, &Formatting::margins},
    {"margtsxn", 1440, &Formatting::margins}, {"margbsxn", 1440, &Formatting::margins},
    {"gutter", 0, &Formatting::margins},      {"guttersxn", 0, &Formatting::margins},
};

// The groups of the document information that users fill in (a word processor's "properties"
// dialog), as against the times and counts it keeps itself.
bool isProperty(std::string_view w) {
    return isOneOf(w, {"title", "subject", "author", "manager", "company", "category", "keywords",
                       "comment", "doccomm", "hlinkbase"});
}

class Scanner {
public:
    explicit Scanner(std::string_view bytes)
        : m_tokens(bytes) {}

    Formatting run() {
        for (Token t = m_tokens.next(); t.kind != TokenKind::End; t = m_tokens.next())
            take(t);
        if (m_inside == Inside::FontTable)
            endFont();
        // The font of text that names none is the document's default.
        if (!m_fonts.seen() && m_defaultFont.seen())
            m_fonts.add(m_defaultFont.first());
        m_found.fonts = m_fonts.several() || (m_fonts.seen() && !isWritersFont(m_fonts.first()));
        m_found.sizes = m_sizes.several() || (m_sizes.seen() && m_sizes.first() != defaultSize);
        return m_found;
    }

private:
    // Groups looked into for what they say rather than for their formatting. They do not nest in
    // one another but for a property in the document information.
    enum class Inside { Body, FieldInstruction, FontTable, Info, Bookmark };
    enum class BorderSide { None, Text, Table };

    void take(const Token& t) {
        switch (t.kind) {
        case TokenKind::GroupBegin:
            ++m_depth;
            m_groupStart = true;
            m_starred = false;
            return;
        case TokenKind::GroupEnd:
            groupEnd();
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
            if (!skipping())
                text(t.text);
            break;
        case TokenKind::HexByte:
            // A byte beyond ASCII: no name this scan looks for, but text all the same.
            if (!skipping())
                text("\x80");
            break;
        default:
            break;
        }
        m_groupStart = false;
    }

    bool skipping() const { return m_skipDepth >= 0; }

    void skipGroup() { m_skipDepth = m_depth; }

    void enter(Inside what) {
        m_inside = what;
        m_insideDepth = m_depth;
        m_captured.clear();
    }

    void groupEnd() {
        // Stray braces take the depth below zero, where nothing may read as begun.
        if (m_depth == m_skipDepth)
            m_skipDepth = -1;
        if (m_inside == Inside::Info && m_depth == m_propertyDepth)
            m_propertyDepth = -1;
        if (m_depth == m_hiddenDepth)
            m_hiddenDepth = -1;
        if (m_inside == Inside::FontTable && m_depth == m_insideDepth + 1)
            endFont();
        if (m_inside != Inside::Body && m_depth == m_insideDepth)
            leave();
        --m_depth;
        m_groupStart = false;
    }

    void leave() {
        switch (m_inside) {
        case Inside::FieldInstruction: {
            // Index and contents entries are fields in the files of some word processors, and a
            // group of their own in others'.
            const std::string_view kind = fieldKind(m_captured);
            if (equalsIgnoringCase(kind, "HYPERLINK"))
                ++m_found.hyperlinks;
            else if (equalsIgnoringCase(kind, "XE"))
                ++m_found.indexEntries;
            else if (equalsIgnoringCase(kind, "TC"))
                ++m_found.contentsEntries;
            else
                ++m_found.fields;
            break;
        }
        case Inside::FontTable:
            endFont();
            break;
        case Inside::Bookmark:
            // A word processor hides the bookmarks it makes for itself (_GoBack, _Toc...).
            if (const std::string_view name = trimmed(m_captured);
                !name.empty() && name.front() != '_')
                ++m_found.bookmarks;
            break;
        case Inside::Info:
        case Inside::Body:
            break;
        }
        m_inside = Inside::Body;
        m_insideDepth = -1;
    }

    // Enough to name a field or a font, or to see a bookmark's first letter: a run of form data
    // is not copied.
    void capture(std::string_view text) {
        if (m_captured.size() < 64)
            m_captured.append(text.substr(0, 64 - m_captured.size()));
    }

    void text(std::string_view text) {
        switch (m_inside) {
        case Inside::FieldInstruction:
        case Inside::Bookmark:
            capture(text);
            break;
        case Inside::FontTable:
            if (m_fontNumber) {
                const auto end = text.find(';');
                capture(text.substr(0, end));
                if (end != std::string_view::npos)
                    endFont();
            }
            break;
        case Inside::Info:
            if (m_propertyDepth >= 0 && !trimmed(text).empty())
                m_found.properties = true;
            break;
        case Inside::Body:
            // Hidden text is named when there is some: a field's code is often hidden too.
            if (m_hiddenDepth >= 0 && m_depth >= m_hiddenDepth && !trimmed(text).empty())
                m_found.hidden = true;
            break;
        }
    }

    void word(const Token& t) {
        const std::string_view w = t.text;
        switch (m_inside) {
        case Inside::Body:
            break;
        case Inside::FontTable:
            if (m_groupStart && m_starred) // the font's other names, its panose number
                skipGroup();
            else if (w == "f" && t.hasParam)
                beginFont(t.param);
            return;
        case Inside::Info:
            if (m_groupStart && isProperty(w))
                m_propertyDepth = m_depth;
            else if (m_propertyDepth >= 0 && w == "u")
                m_found.properties = true; // a property's text written as \uN
            return;
        case Inside::FieldInstruction: // code, not text: only what it is counts
        case Inside::Bookmark:
            return;
        }
        if (m_groupStart && destination(w))
            return;
        if (!character(t) && !paragraph(t) && !page(t))
            table(w);
    }

    bool character(const Token& t) {
        const std::string_view w = t.text;
        const bool on = !t.hasParam || t.param != 0;
        if (w == "b")
            m_found.bold |= on;
        else if (w == "i")
            m_found.italic |= on;
        else if (w.starts_with("ul") && w != "ulnone" && w != "ulc")
            m_found.underline |= on;
        else if (w == "strike" || w == "striked")
            m_found.strikeout |= on;
        else if (w == "outl")
            m_found.outline |= on;
        else if (w == "shad")
            m_found.shadow |= on;
        else if (w == "embo" || w == "impr")
            m_found.emboss |= on;
        else if (w == "caps")
            m_found.allCaps |= on;
        else if (w == "scaps")
            m_found.smallCaps |= on;
        else if (isOneOf(w, {"super", "sub", "up", "dn"}))
            m_found.raised |= on;
        else if (w == "v")
            m_hiddenDepth = !on ? -1 : m_hiddenDepth >= 0 ? m_hiddenDepth : m_depth;
        else if (w == "plain")
            m_hiddenDepth = -1;
        else if (w == "u")
            text("\x80"); // a character, as a byte beyond ASCII is
        else if (w == "expnd" || w == "expndtw")
            m_found.characterSpacing |= t.hasParam && t.param != 0;
        else if (w == "charscalex")
            m_found.characterSpacing |= t.hasParam && t.param != 100;
        else if (w == "deleted" || w == "revised")
            m_found.trackedChanges |= on;
        else if (w == "f" && t.hasParam)
            m_fonts.add(t.param);
        else if (w == "deff" && t.hasParam)
            m_defaultFont.add(t.param);
        else if (w == "fs" && t.hasParam)
            m_sizes.add(t.param);
        else if (isOneOf(w, {"cf", "cb", "highlight", "chcbpat", "cbpat"}))
            m_found.colours |= t.hasParam && t.param > 0;
        else if (isOneOf(w, {"s", "cs", "ds", "ts"}))
            m_found.styles |= t.hasParam && t.param > 0;
        else
            return false;
        return true;
    }

    bool paragraph(const Token& t) {
        const std::string_view w = t.text;
        if (isOneOf(w, {"qc", "qr", "qj", "qd", "qk", "qt"}))
            m_found.paragraphLayout = true;
        else if (isOneOf(w, {"li", "ri", "fi", "lin", "rin", "sb", "sa", "sl"}))
            m_found.paragraphLayout |= t.hasParam && t.param != 0;
        else if (w == "tx" || w == "tb")
            m_found.tabStops = true;
        else if (isOneOf(w, {"rtlpar", "rtlrow", "rtlsect", "rtldoc"}))
            m_found.rightToLeft = true;
        else if (w == "ls" || w == "ilvl")
            m_found.lists = true;
        else if (w.starts_with("brdr") || w == "box" || w.starts_with("pgbrdr") ||
                 w.starts_with("clbrdr") || w.starts_with("trbrdr"))
            border(w);
        else
            return false;
        return true;
    }

    // A border is a side followed by its line's style; a table's cells and rows have sides too,
    // but their borders are the table's.
    void border(std::string_view w) {
        if (w.starts_with("clbrdr") || w.starts_with("trbrdr"))
            m_borderSide = BorderSide::Table;
        else if (w == "box" ||
                 isOneOf(w, {"brdrt", "brdrb", "brdrl", "brdrr", "brdrbtw", "brdrbar"}) ||
                 isOneOf(w, {"pgbrdrt", "pgbrdrb", "pgbrdrl", "pgbrdrr"}))
            m_borderSide = BorderSide::Text;
        else if (m_borderSide == BorderSide::Text &&
                 !isOneOf(w, {"brdrw", "brdrcf", "brdrsp", "brdrnone", "brdrnil", "brdrtbl"}) &&
                 w.starts_with("brdr"))
            m_found.borders = true;
    }

    bool page(const Token& t) {
        const std::string_view w = t.text;
        if (w == "page" || w == "pagebb") {
            m_found.pageBreaks = true;
            return true;
        }
        if (w == "landscape" || w == "lndscpsxn") {
            m_found.pageSize = true;
            return true;
        }
        if (w == "column" || (w == "cols" && t.hasParam && t.param > 1)) {
            m_found.columns = true;
            return true;
        }
        if (w == "linemod") {
            m_found.lineNumbers |= t.hasParam && t.param > 0;
            return true;
        }
        for (const PageDefault& page : pageDefaults) {
            if (w == page.word) {
                m_found.*page.kind |= t.hasParam && t.param != page.value;
                return true;
            }
        }
        return false;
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

    void beginFont(std::int32_t number) {
        endFont();
        m_fontNumber = number;
        m_captured.clear();
    }

    void endFont() {
        if (m_fontNumber)
            m_fontTable.push_back(
                {*m_fontNumber, equalsIgnoringCase(trimmed(m_captured), writersFont)});
        m_fontNumber.reset();
        m_captured.clear();
    }

    // A font the table does not name is left alone: readers differ on what it is.
    bool isWritersFont(std::int32_t number) const {
        const auto entry = std::find_if(m_fontTable.rbegin(), m_fontTable.rend(),
                                        [&](const FontEntry& e) { return e.number == number; });
        return entry == m_fontTable.rend() || entry->writers;
    }

    // The first word of a group: true when it names a group that was noted here and is not to
    // be looked into further.
    bool destination(std::string_view w) {
        if (w == "fldinst") {
            enter(Inside::FieldInstruction);
            return true;
        }
        if (w == "fonttbl") {
            enter(Inside::FontTable);
            return true;
        }
        if (w == "info" || w == "userprops") {
            enter(Inside::Info);
            if (w == "userprops") // every one of them is a user's own
                m_propertyDepth = m_depth;
            return true;
        }
        if (w == "bkmkstart") {
            enter(Inside::Bookmark);
            return true;
        }
        if (isOneOf(w, {"xe", "tc", "tcn"}) ||
            isOneOf(w, {"oldcprops", "oldpprops", "oldsprops", "oldtprops"})) {
            if (w == "xe")
                ++m_found.indexEntries;
            else if (w == "tc" || w == "tcn")
                ++m_found.contentsEntries;
            else
                m_found.trackedChanges = true;
            skipGroup();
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

    struct FontEntry {
        std::int32_t number;
        bool writers;
    };

    Tokenizer m_tokens;
    Formatting m_found;
    Distinct m_fonts;
    Distinct m_defaultFont;
    Distinct m_sizes;
    int m_depth = 0;
    int m_skipDepth = -1;
    bool m_groupStart = false;
    bool m_starred = false;
    Inside m_inside = Inside::Body;
    int m_insideDepth = -1;
    int m_propertyDepth = -1;
    int m_hiddenDepth = -1; // of the group where hidden text began
    std::string m_captured;
    std::optional<std::int32_t> m_fontNumber; // the font table's entry being read
    std::vector<FontEntry> m_fontTable;
    BorderSide m_borderSide = BorderSide::None;
    bool m_inTable = false;
    bool m_paragraphInTable = false;
};

std::string counted(int count, const char* one, const char* many) {
    return count == 1 ? std::string(one) : std::to_string(count) + " " + many;
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string_view>& words) {
    std::string list;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            list += i + 1 == words.size() ? " and " : ", ";
        list += words[i];
    }
    return list;
}

// The words of those of `features` that are present, in their order.
std::vector<std::string_view>
present(std::initializer_list<std::pair<bool, std::string_view>> features) {
    std::vector<std::string_view> words;
    for (const auto& [found, word] : features) {
        if (found)
            words.push_back(word);
    }
    return words;
}

} // namespace

Formatting scanFormatting(std::string_view file) {
    const RtfInFile rtf(file);
    if (!rtf.found())
        return {};
    return Scanner(rtf.bytes()).run();
}

std::string describeFormatting(const Formatting& found) {
    std::vector<std::string> parts;
    const auto note = [&](bool present, std::string words) {
        if (present)
            parts.push_back(std::move(words));
    };
    // "bold, italic and outlined text": one group for the looks a font dialog sets.
    const std::vector<std::string_view> looks = present({{found.bold, "bold"},
                                                         {found.italic, "italic"},
                                                         {found.underline, "underlined"},
                                                         {found.strikeout, "struck-out"},
                                                         {found.outline, "outlined"},
                                                         {found.shadow, "shadowed"},
                                                         {found.emboss, "embossed"}});
    note(!looks.empty(), listed(looks) + " text");
    note(found.allCaps && found.smallCaps, "all caps and small caps");
    note(found.allCaps && !found.smallCaps, "all caps");
    note(found.smallCaps && !found.allCaps, "small caps");
    note(found.raised, "superscript or subscript");
    note(found.hidden, "hidden text");
    note(found.characterSpacing, "character spacing");
    note(found.fonts && found.sizes, "fonts and sizes");
    note(found.fonts && !found.sizes, "fonts");
    note(found.sizes && !found.fonts, "text sizes");
    note(found.colours, "colours");
    note(found.styles, "styles");
    note(found.paragraphLayout, "paragraph layout");
    note(found.tabStops, "tab stops");
    note(found.borders, "borders");
    note(found.rightToLeft, "right-to-left paragraphs");
    note(found.lists, "lists");
    note(found.tables > 0, counted(found.tables, "a table", "tables"));
    note(found.pictures > 0, counted(found.pictures, "a picture", "pictures"));
    note(found.footnotes > 0, counted(found.footnotes, "a footnote", "footnotes"));
    note(found.headers && found.footers, "headers and footers");
    note(found.headers && !found.footers, "headers");
    note(found.footers && !found.headers, "footers");
    // "page layout (page size, margins)": what a page setup dialog sets.
    const std::vector<std::string_view> layout = present({{found.pageSize, "page size"},
                                                          {found.margins, "margins"},
                                                          {found.columns, "columns"},
                                                          {found.lineNumbers, "line numbers"}});
    note(!layout.empty(), "page layout (" + listed(layout) + ")");
    note(found.pageBreaks, "page breaks");
    note(found.fields > 0, counted(found.fields, "a field", "fields"));
    note(found.hyperlinks > 0, counted(found.hyperlinks, "a hyperlink", "hyperlinks"));
    note(found.comments > 0, counted(found.comments, "a comment", "comments"));
    note(found.trackedChanges, "tracked changes");
    note(found.bookmarks > 0, counted(found.bookmarks, "a bookmark", "bookmarks"));
    note(found.indexEntries > 0, counted(found.indexEntries, "an index entry", "index entries"));
    note(found.contentsEntries > 0,
         counted(found.contentsEntries, "a table of contents entry", "table of contents entries"));
    note(found.properties, "document properties");

    std::string words;
    for (const std::string& part : parts)
        words += (words.empty() ? "" : ", ") + part;
    return words;
}

} // namespace richtext::rtf
