// The meaning of RTF's tokens for a reader that wants only the text: which groups hold document
// text, what each character-producing word stands for, and which code page a byte is in.
#include "rtf_reader.h"

#include "rtf_control_words.h"
#include "rtf_detect.h"
#include "rtf_text_out.h"
#include "rtf_tokenizer.h"
#include "symbol_fonts.h"
#include "text_encoding.h"
#include "utf.h"

#include <array>
#include <span>
#include <unordered_map>
#include <vector>

namespace richtext {

namespace {

using rtf::Action;
using rtf::Token;
using rtf::TokenKind;

// Groups deeper than this share the state of the deepest one kept: no real document comes
// near it, and the stack stays small whatever the input.
constexpr std::size_t kMaxSavedGroups = 4096;
constexpr std::size_t kMaxFonts = 1 << 16;
// What of a font's name or a field's instruction is kept: the names and instructions this reader
// looks for are much shorter.
constexpr std::size_t kMaxNameLength = 64;
constexpr std::size_t kMaxInstructionLength = 256;
// Cells defined in one row: Word allows 63; more only go unmerged.
constexpr std::size_t kMaxRowCells = 1024;
// List definitions kept, and levels of each: Word's lists have 9.
constexpr std::size_t kMaxLists = 4096;
constexpr std::size_t kListLevels = 9;

enum class Destination : std::uint8_t {
    Text,      // document text
    Skip,      // no document text: everything inside is dropped
    FontTable, // font definitions: their code pages matter, their names do not
    Upr,       // the ANSI half of \upr, dropped in favour of its \ud half
    FieldInst, // a field's instruction: kept apart, for a SYMBOL field's character
    Numbering, // an older list's numbering of a paragraph (\pn): read for its label
    PnBefore,  // \pntxtb, \pntxta in it: the label's text before and after the number
    PnAfter,
    ListTable,     // list definitions (\listtable): read for the labels of paragraphs without one
    LevelText,     // a level's label in it (\leveltext)
    ListOverrides, // \listoverridetable: which list each paragraph's \lsN stands for
};

// What a group copies from its parent on '{' and gives back on '}'.
enum class Note : std::uint8_t { None, Footnote, Endnote };

// How notes are numbered (\ftnnXXX, \aftnnXXX).
enum class NoteNumbers : std::uint8_t {
    Arabic,
    LowerAlpha,
    UpperAlpha,
    LowerRoman,
    UpperRoman,
    Chicago
};

// A character of text kept to be shown later, once it is known whether it shows: a byte, to be
// read in the font it was kept for, or a UTF-16 unit of \uN.
struct Piece {
    char16_t value;
    bool isByte;
};

// What a \pn group says of its paragraph's label.
struct LegacyNumbering {
    int level = 0; // as PnLevel's value
    NoteNumbers format = NoteNumbers::Arabic;
    int start = 1;
    std::int32_t font = -1;
    // The label's text before and after the number, in the file's order: bytes in `font`.
    std::vector<Piece> before, after;
};

// A level of a list the list table defines: its label, and how its number is written.
struct ListLevelDefinition {
    int format = 0; // \levelnfc: 0 1, 1 I, 2 i, 3 A, 4 a, 23 a bullet, 255 no number...
    int start = 1;
    int follow = 0; // \levelfollow: 0 a tab after the label, 1 a space, 2 nothing
    std::int32_t font = -1;
    // The label's length, then its characters; bytes 0..8 are the numbers of those levels.
    std::vector<Piece> text;
};

struct ListDefinition {
    std::int32_t id = 0;
    std::vector<ListLevelDefinition> levels;
};

// The numbers a list's levels gave last.
struct ListNumbers {
    std::array<int, kListLevels> last{};
    std::array<bool, kListLevels> started{};
};

// What a group copies from its parent on '{' and gives back on '}'.
struct GroupState {
    std::int32_t font = -1;
    std::int32_t unicodeSkip = 1; // \ucN: fallback characters after each \uN
    Destination destination = Destination::Text;
    Note note = Note::None;     // this very group is a note, whose number shows where it ends
    bool field = false;         // this very group is a field, which may give a character as it ends
    bool label = false;         // this very group is a list item's label (\listtext, \pntext)
    bool inLabel = false;       // a list item's label, this group or one around it
    std::uint8_t listLevel = 0; // \ilvlN of the paragraph
    std::int32_t list = 0;      // \lsN of the paragraph: 0 for none
    bool nestedRow = false;     // in \nesttableprops: its row definitions are a nested table's
};

// A field being read: where its result starts in the text, and its instruction, as words to
// parse (its plain text) and as the characters it holds, bytes in `font`.
struct Field {
    std::size_t resultStart = 0;
    std::string instruction;
    std::vector<Piece> characters;
    std::int32_t font = -1;
};

bool startsWithWord(std::string_view s, std::string_view word) {
    if (s.size() < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if ((s[i] >= 'a' && s[i] <= 'z' ? s[i] - 'a' + 'A' : s[i]) != word[i])
            return false;
    return s.size() == word.size() || s[word.size()] == ' ';
}

// The character a SYMBOL field names ("SYMBOL 183 \f "Symbol" \s 10"), or 0 when the
// instruction is no SYMBOL field or names no character. The number is decimal or 0x hex; with a
// font that symbol_fonts.h knows, it is a code of that font (or that code at U+F0xx); otherwise
// the character with that code point. A Shift-JIS number (\j) is not read.
char32_t symbolFieldCharacter(std::string_view s) {
    auto skipSpaces = [&s] {
        while (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
    };
    skipSpaces();
    if (!startsWithWord(s, "SYMBOL"))
        return 0;
    s.remove_prefix(6);
    skipSpaces();
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    std::uint32_t code = 0;
    std::size_t digits = 0;
    for (; !s.empty(); s.remove_prefix(1), ++digits) {
        const char c = s.front();
        const int d = c >= '0' && c <= '9'                 ? c - '0'
                      : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                           : -1;
        if (d < 0)
            break;
        code = code * std::uint32_t(base) + std::uint32_t(d);
        if (code > 0x10FFFF)
            return 0;
    }
    if (digits == 0)
        return 0;
    SymbolFont font = SymbolFont::None;
    while (!s.empty()) {
        const char c = s.front();
        s.remove_prefix(1);
        if (c != '\\' || s.empty())
            continue;
        const char name = s.front();
        s.remove_prefix(1);
        if (name == 'j')
            return 0;
        if (name != 'f')
            continue;
        skipSpaces();
        std::string_view fontName = s;
        if (!s.empty() && s.front() == '"') {
            fontName.remove_prefix(1);
            fontName = fontName.substr(0, fontName.find('"'));
        } else {
            fontName = fontName.substr(0, fontName.find(' '));
        }
        font = symbolFontNamed(fontName);
    }
    if (font != SymbolFont::None && (code < 0x100 || (code >= 0xF000 && code <= 0xF0FF)))
        code = symbolFontCharacter(font, static_cast<std::uint8_t>(code & 0xFF));
    // Control characters and surrogates are no character to show.
    if (code < 0x20 || (code >= 0x7F && code < 0xA0) || (code >= 0xD800 && code < 0xE000))
        return 0;
    return code;
}

// Where a MACROBUTTON field's display text starts among its instruction's characters: after
// the word, the macro's name and the blanks after each; 0 when the instruction is no such field
// or shows nothing.
std::size_t macroButtonText(std::span<const Piece> s) {
    constexpr std::string_view word = "MACROBUTTON";
    auto blank = [&s](std::size_t i) {
        return s[i].isByte && (s[i].value == ' ' || s[i].value == '\t');
    };
    std::size_t i = 0;
    while (i < s.size() && blank(i))
        ++i;
    for (const char c : word) {
        if (i == s.size() || !s[i].isByte || (s[i].value & ~0x20) != c)
            return 0;
        ++i;
    }
    const std::size_t afterWord = i;
    while (i < s.size() && blank(i))
        ++i;
    if (i == afterWord)
        return 0; // MACROBUTTONS, say
    while (i < s.size() && !blank(i))
        ++i;
    while (i < s.size() && blank(i))
        ++i;
    return i < s.size() ? i : 0;
}

// A note's number as the document shows it. Letters and symbols repeat past the end of their
// set (aa, **) up to a few rounds, and roman numerals stop at 3999; beyond, digits, which keep
// every mark a few characters long.
std::u16string noteMark(int n, NoteNumbers style) {
    std::u16string mark;
    switch (style) {
    case NoteNumbers::LowerAlpha:
    case NoteNumbers::UpperAlpha:
        if (n <= 26 * 4) {
            const char16_t base = style == NoteNumbers::LowerAlpha ? u'a' : u'A';
            mark.assign(static_cast<std::size_t>((n - 1) / 26) + 1,
                        static_cast<char16_t>(base + (n - 1) % 26));
            return mark;
        }
        break;
    case NoteNumbers::Chicago:
        if (n <= 4 * 4) {
            constexpr char16_t symbols[] = {u'*', u'\u2020', u'\u2021', u'\u00A7'};
            mark.assign(static_cast<std::size_t>((n - 1) / 4) + 1, symbols[(n - 1) % 4]);
            return mark;
        }
        break;
    case NoteNumbers::LowerRoman:
    case NoteNumbers::UpperRoman:
        if (n < 4000) {
            static constexpr struct {
                int value;
                const char* letters;
            } romans[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                          {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                          {5, "v"},    {4, "iv"},   {1, "i"}};
            for (const auto& r : romans)
                for (; n >= r.value; n -= r.value)
                    for (const char* c = r.letters; *c; ++c)
                        mark.push_back(static_cast<char16_t>(
                            style == NoteNumbers::UpperRoman ? *c - 'a' + 'A' : *c));
            return mark;
        }
        break;
    case NoteNumbers::Arabic:
        break;
    }
    for (const char c : std::to_string(n))
        mark.push_back(static_cast<char16_t>(c));
    return mark;
}

class Reader {
public:
    Reader(std::string_view bytes, TextSink* sink, const GoOn* goOn = nullptr,
           Utf16Sink* units = nullptr)
        : m_bytes(bytes)
        , m_tokens(bytes)
        , m_text(bytes.size(), sink, units)
        , m_goOn(goOn && *goOn ? goOn : nullptr) {}

    ReadResult run();

private:
    void finish(ReadResult& result);
    void groupBegin();
    bool groupEnd(); // false once the document's outermost group has closed
    void controlWord(const Token& t);
    void textWord(const rtf::ControlWord& word, const Token& t, bool ignorable);
    void destinationWord(const rtf::ControlWord& word);
    void fieldWord(const rtf::ControlWord& word);
    void listWord(const rtf::ControlWord& word, const Token& t);
    void listTableWord(const rtf::ControlWord& word, const Token& t);
    ListLevelDefinition* definingLevel() {
        return m_lists.empty() || m_lists.back().levels.empty() ? nullptr
                                                                : &m_lists.back().levels.back();
    }
    void levelTextPiece(Piece piece) {
        if (ListLevelDefinition* level = definingLevel();
            level && level->text.size() < kMaxNameLength)
            level->text.push_back(piece);
    }
    // A paragraph of a list the list table defines gets its label before its first text, unless
    // the file gave it one.
    bool listLabelDue() const noexcept {
        return m_state.list != 0 && m_labelParagraph != m_paragraphs &&
               m_state.destination == Destination::Text;
    }
    void listLabel();
    void noteWord(const rtf::ControlWord& word);
    void tableWord(const rtf::ControlWord& word);
    void fontWord(const rtf::ControlWord& word, const Token& t);
    void controlSymbol(char c);
    void destination(Destination d);
    void fontName(std::string_view s);
    void finishFontName();
    void instruction(std::string_view s);
    void instructionPiece(Piece piece);
    // Adds to the label's text before or after its number, whichever this group gives.
    void numberingPiece(Piece piece) {
        std::vector<Piece>& text =
            m_state.destination == Destination::PnBefore ? m_numbering.before : m_numbering.after;
        if (text.size() < kMaxNameLength)
            text.push_back(piece);
    }
    void numberingText(std::string_view s) {
        for (const char b : s.substr(0, kMaxNameLength))
            numberingPiece({static_cast<unsigned char>(b), true});
    }
    // Kept text, shown now in the current font.
    void labelText(std::span<const Piece> text);
    char16_t shown(char16_t c) {
        // A symbol font's code at U+F0xx shows as the font's glyph, as a byte would. In a label
        // it is Symbol's even in another font: LibreOffice writes Word's bullets (U+F0B7) in
        // the paragraph's font, leaving out the list's Symbol.
        if (c >= 0xF020 && c <= 0xF0FF) {
            if (codePage().mapsAscii())
                return static_cast<char16_t>(codePage().single(static_cast<std::uint8_t>(c)));
            if (m_state.inLabel)
                return static_cast<char16_t>(
                    symbolFontCharacter(SymbolFont::Symbol, static_cast<std::uint8_t>(c)));
        }
        return c;
    }
    void finishField();
    void legacyLabel();

    // Plain text of the file, in whatever destination it stands.
    void textToken(std::string_view s, std::size_t readable = 0) {
        if (m_state.destination == Destination::Text)
            text(s, readable);
        else if (m_state.destination == Destination::FontTable)
            fontName(s);
        else if (m_state.destination == Destination::FieldInst)
            instruction(s);
        else if (m_state.destination == Destination::PnBefore ||
                 m_state.destination == Destination::PnAfter)
            numberingText(s);
        else if (m_state.destination == Destination::LevelText)
            for (const char b : s.substr(0, kMaxNameLength))
                levelTextPiece({static_cast<unsigned char>(b), true});
    }
    // Most of a document's text is runs of ASCII in a font that reads them as ASCII. `readable`:
    // the bytes from s's first on that may be read, s's own or more of the file's.
    void text(std::string_view s, std::size_t readable = 0) {
        if (listLabelDue())
            listLabel();
        if (m_pendingCount == 0 && !s.empty() && static_cast<std::uint8_t>(s[0]) < 0x80 &&
            !codePage().mapsAscii())
            m_text.ascii(s, readable);
        else
            anyText(s);
    }
    void anyText(std::string_view s);
    void byte(std::uint8_t b);
    void flushPendingBytes();
    void paragraph() {
        if (m_state.destination == Destination::Text) {
            if (listLabelDue())
                listLabel();
            m_text.push_back(u'\n');
            m_paragraphEnd = m_text.size();
            ++m_paragraphs;
        }
    }
    void emit(char32_t c) {
        if (m_state.destination == Destination::Text) {
            if (listLabelDue())
                listLabel();
            appendCodePoint(c, m_text);
        }
    }
    // Asked for every run of text; documents switch between a few fonts all the time.
    const CodePage& codePage() {
        const CachedCodePage& c = m_cachedCodePages[static_cast<std::uint32_t>(m_state.font) %
                                                    std::size(m_cachedCodePages)];
        if (c.generation == m_codePageGeneration && c.font == m_state.font)
            return *c.page;
        return lookUpCodePage();
    }
    const CodePage& lookUpCodePage();

    std::string_view m_bytes;
    rtf::Tokenizer m_tokens;
    rtf::TextOut m_text;
    const GoOn* m_goOn; // asked along the way, when given
    std::size_t m_nextAsk = goOnStep;
    GroupState m_state;
    std::vector<GroupState> m_saved;
    std::size_t m_unsavedDepth = 0; // groups open beyond kMaxSavedGroups
    bool m_inDocument = false;
    bool m_ignorable = false; // after {\*: the next word must be a known destination
    bool m_atGroupStart = false;
    std::int64_t m_fallbackLeft = 0;
    std::size_t m_paragraphEnd = 0; // the text's size right after the last paragraph mark
    std::size_t m_paragraphs = 0;   // paragraph marks so far

    // Code pages.
    int m_documentCodePage = 1252;
    std::int32_t m_defaultFont = -1;
    std::int32_t m_definingFont = -1;
    std::string m_fontName; // of m_definingFont, until its ';'
    bool m_readingFontName = false;
    std::unordered_map<std::int32_t, int> m_fontCodePages; // -1: the document's code page
    std::uint32_t m_codePageGeneration = 0; // changes whenever a font's code page may have
    struct CachedCodePage {
        std::uint32_t generation = ~0u;
        std::int32_t font = 0;
        const CodePage* page = nullptr;
    };
    CachedCodePage m_cachedCodePages[4]; // by font number
    // Bytes of a multi-byte character read so far, and how many it takes.
    std::uint8_t m_pending[4] = {};
    std::uint8_t m_pendingCount = 0;
    std::uint8_t m_pendingNeed = 0;

    std::vector<Field> m_fields; // the fields open around the text being read, innermost last

    // Labels of list items: the paragraph whose label was last read, and an older list's
    // numbering of the paragraph being read, with the number it gave last and where.
    std::size_t m_labelParagraph = ~std::size_t(0);
    LegacyNumbering m_numbering;
    // Lists the list table defines, what each \lsN stands for (a list's \listid), and the
    // numbers each \lsN gave.
    std::vector<ListDefinition> m_lists;
    std::unordered_map<std::int32_t, std::int32_t> m_listOverrides;
    std::unordered_map<std::int32_t, ListNumbers> m_listNumbers;
    std::int32_t m_overrideList = 0; // of the override being read: its \listid
    int m_lastNumber = 0;
    std::size_t m_lastNumberedParagraph = ~std::size_t(0);

    // The outermost table's row being read: which of its cells are merged into the one before
    // (\clmrg), how many cells of it have ended, and where the text stood after the last one.
    std::vector<bool> m_mergedCells;
    bool m_nextCellMerged = false;
    std::size_t m_cellsInRow = 0;
    std::size_t m_cellEnd = ~std::size_t(0);
    std::size_t m_rowEnd = ~std::size_t(0); // the text's size right after the last row
    bool m_paragraphInSection = false;      // a \par since the last \sect

    int m_footnotes = 0;
    int m_footnoteRestart = 0; // as NoteRestart's value
    bool m_sectionStartsPage = true;
    bool m_sectionSinceFootnote = false;
    bool m_pageSinceFootnote = false;
    int m_endnotes = 0;
    NoteNumbers m_footnoteNumbers = NoteNumbers::Arabic;
    NoteNumbers m_endnoteNumbers = NoteNumbers::LowerRoman; // as Word numbers them
};

ReadResult Reader::run() {
    ReadResult result;
    for (;;) {
        m_text.handOn();
        const Token t = m_tokens.next();
        if (m_goOn && t.offset >= m_nextAsk) {
            m_nextAsk = t.offset + goOnStep;
            if (!(*m_goOn)(t.offset)) {
                result.stopped = true;
                return result;
            }
        }
        if (t.kind == TokenKind::End) {
            flushPendingBytes();
            result.status = ReadStatus::UnbalancedGroups;
            result.errorOffset = t.offset;
            result.error.clear();
            break;
        }
        if (m_fallbackLeft > 0) {
            // \ucN's fallback after \uN: N characters, a control word counting as one; a group
            // boundary ends it early.
            switch (t.kind) {
            case TokenKind::Text:
                if (static_cast<std::int64_t>(t.text.size()) > m_fallbackLeft) {
                    const auto rest = t.text.substr(static_cast<std::size_t>(m_fallbackLeft));
                    m_fallbackLeft = 0;
                    textToken(rest);
                } else {
                    m_fallbackLeft -= static_cast<std::int64_t>(t.text.size());
                }
                continue;
            case TokenKind::GroupBegin:
            case TokenKind::GroupEnd:
                m_fallbackLeft = 0;
                break;
            default:
                --m_fallbackLeft;
                continue;
            }
        }
        if (m_ignorable && t.kind != TokenKind::ControlWord) {
            m_ignorable = false;
            destination(Destination::Skip);
        }
        const bool atGroupStart = m_atGroupStart;
        m_atGroupStart = false;
        switch (t.kind) {
        case TokenKind::GroupBegin:
            flushPendingBytes();
            groupBegin();
            m_atGroupStart = true;
            break;
        case TokenKind::GroupEnd:
            flushPendingBytes();
            if (!groupEnd()) {
                // Padding after the document is common; anything more was closed out by a
                // stray brace, and is lost unless the user hears of it.
                const bool textAfter =
                    m_bytes.find_first_not_of(kAfterRtfEnd, t.offset + 1) != m_bytes.npos;
                result.status = textAfter ? ReadStatus::UnbalancedGroups : ReadStatus::Ok;
                result.errorOffset = textAfter ? t.offset : 0;
                finish(result);
                return result;
            }
            break;
        case TokenKind::ControlWord:
            controlWord(t);
            break;
        case TokenKind::ControlSymbol:
            if (t.text[0] == '*') {
                // Only right after '{' does \* mark a destination; elsewhere it is stray.
                flushPendingBytes();
                m_ignorable = atGroupStart;
            } else {
                controlSymbol(t.text[0]);
            }
            break;
        case TokenKind::HexByte:
            if (m_state.destination == Destination::PnBefore ||
                m_state.destination == Destination::PnAfter) {
                const char b = static_cast<char>(t.param);
                numberingText(std::string_view(&b, 1));
            } else if (m_state.destination == Destination::FieldInst) {
                instructionPiece({static_cast<char16_t>(t.param), true});
            } else if (m_state.destination == Destination::LevelText) {
                levelTextPiece({static_cast<char16_t>(t.param), true});
            }
            if (m_state.destination != Destination::Text)
                break;
            // A line end spelled in hex is one, unlike a raw one, which only wraps the file.
            if (listLabelDue())
                listLabel();
            if ((t.param == '\r' || t.param == '\n') && m_pendingCount == 0)
                m_text.push_back(u'\n');
            else
                byte(static_cast<std::uint8_t>(t.param));
            break;
        case TokenKind::Text:
            textToken(t.text, m_bytes.size() - t.offset);
            break;
        case TokenKind::Binary:
        case TokenKind::End:
            break;
        }
    }
    finish(result);
    return result;
}

void Reader::finish(ReadResult& result) {
    result.text = m_text.finish();
}

void Reader::groupBegin() {
    if (!m_inDocument) {
        m_inDocument = true;
        return;
    }
    if (m_saved.size() < kMaxSavedGroups) {
        m_saved.push_back(m_state);
        m_state.note = Note::None;
        m_state.field = false;
        m_state.label = false;
    } else {
        ++m_unsavedDepth;
    }
}

bool Reader::groupEnd() {
    m_fallbackLeft = 0;
    m_ignorable = false;
    if (m_unsavedDepth > 0) {
        --m_unsavedDepth;
        return true;
    }
    if (m_saved.empty())
        return false;
    if (m_state.destination == Destination::FontTable) {
        finishFontName(); // a name without its ';'
        ++m_codePageGeneration;
    }
    const Note note = m_state.note;
    const bool field = m_state.field;
    const bool numbering = m_state.destination == Destination::Numbering;
    const bool label = m_state.label;
    m_state = m_saved.back();
    m_saved.pop_back();
    if (field)
        finishField();
    if (label && !m_text.endHold())
        m_labelParagraph = m_paragraphs;
    if (numbering && m_state.destination == Destination::Text)
        legacyLabel();
    if (note == Note::Footnote) {
        // Numbers that start again on each page do so where the file starts one: a page break,
        // or a section that starts a page. Breaks that only the layout makes are not known.
        const bool newSection = m_sectionSinceFootnote && m_footnoteRestart == 1;
        const bool newPage =
            (m_pageSinceFootnote || (m_sectionSinceFootnote && m_sectionStartsPage)) &&
            m_footnoteRestart == 2;
        if (newSection || newPage)
            m_footnotes = 0;
        m_sectionSinceFootnote = m_pageSinceFootnote = false;
        m_text += noteMark(++m_footnotes, m_footnoteNumbers);
    } else if (note == Note::Endnote)
        m_text += noteMark(++m_endnotes, m_endnoteNumbers);
    return true;
}

void Reader::destination(Destination d) {
    // Skipping wins over everything, and nothing reopens a skipped group; the other kinds only
    // start from document text, so that a \upr in the font table still defines fonts.
    if (d == Destination::Skip || m_state.destination == Destination::Text)
        m_state.destination = d;
}

void Reader::controlWord(const Token& t) {
    const bool ignorable = m_ignorable;
    m_ignorable = false;
    flushPendingBytes();
    const rtf::ControlWord* word = rtf::findControlWord(t.text);
    if (!word) {
        if (ignorable)
            destination(Destination::Skip);
        return;
    }
    switch (word->action) {
    case Action::Char:
    case Action::Paragraph:
    case Action::Break:
    case Action::Uc:
    case Action::U:
        textWord(*word, t, ignorable);
        break;
    case Action::Skip:
    case Action::TextDest:
    case Action::FontTable:
    case Action::Upr:
    case Action::Ud:
        destinationWord(*word);
        break;
    case Action::Field:
    case Action::FieldInst:
        fieldWord(*word);
        break;
    case Action::ListText:
    case Action::Pn:
    case Action::PnLevel:
    case Action::PnFormat:
    case Action::PnStart:
    case Action::PnFont:
    case Action::PnText:
        listWord(*word, t);
        break;
    case Action::Footnote:
    case Action::Endnote:
    case Action::NoteNumbers:
    case Action::NoteRestart:
    case Action::SectionStart:
        noteWord(*word);
        break;
    case Action::Cell:
    case Action::Row:
    case Action::RowDefaults:
    case Action::CellMerged:
    case Action::CellEnd:
    case Action::NestedRow:
        tableWord(*word);
        break;
    case Action::Font:
    case Action::FontCharset:
    case Action::FontCodePage:
    case Action::DefaultFont:
    case Action::Plain:
    case Action::AnsiCodePage:
    case Action::CharacterSet:
        fontWord(*word, t);
        break;
    case Action::ListTable:
    case Action::ListPart:
    case Action::ListValue:
    case Action::LevelText:
    case Action::ListNumber:
    case Action::ListLevel:
    case Action::ParagraphDefaults:
        listTableWord(*word, t);
        break;
    case Action::Formatting:
        break; // known, so a group it starts after \* is read
    }
}

// Words of the text itself: characters, paragraph and other breaks, \uN and its fallback.
void Reader::textWord(const rtf::ControlWord& word, const Token& t, bool ignorable) {
    switch (word.action) {
    case Action::Char:
        if (ignorable)
            destination(Destination::Skip);
        else
            emit(word.value);
        break;
    case Action::Paragraph:
        if (m_state.destination == Destination::Text && word.value == 0)
            m_paragraphInSection = true;
        paragraph();
        break;
    case Action::Break:
        // A page or section break right after a paragraph mark starts no new line of its own;
        // after a line break (\line) it still ends the paragraph. Right after a table it goes
        // with the paragraph that follows, unless it ends a section that holds nothing but
        // the table: a section holds a paragraph at least, so the break then ends an empty one.
        if (m_state.destination == Destination::Text) {
            const bool sectionOfATable = word.value == 1 && !m_paragraphInSection;
            if (!m_text.empty() &&
                (m_text.size() == m_rowEnd ? sectionOfATable : m_text.size() != m_paragraphEnd))
                m_text.push_back(u'\n');
            if (word.value == 1) {
                m_paragraphInSection = false;
                m_sectionSinceFootnote = true;
            } else if (word.value == 2) {
                m_pageSinceFootnote = true;
            }
        }
        break;
    case Action::Uc:
        m_state.unicodeSkip = t.hasParam ? (t.param < 0 ? 0 : t.param) : 1;
        break;
    case Action::U:
        // Outside -32768..65535 the word is not a character: its fallback is then the text.
        if (t.hasParam && t.param >= -32768 && t.param <= 65535) {
            // Each \uN is one UTF-16 unit: a pair spells a character beyond the BMP, and a
            // lone half is kept as it is, so that every text the writer writes reads back.
            const auto c = static_cast<char16_t>(t.param < 0 ? t.param + 65536 : t.param);
            if (m_state.destination == Destination::Text) {
                if (listLabelDue())
                    listLabel();
                m_text.push_back(shown(c));
            } else if (m_state.destination == Destination::LevelText) {
                levelTextPiece({c, false});
            } else if (m_state.destination == Destination::PnBefore ||
                       m_state.destination == Destination::PnAfter)
                numberingPiece({c, false});
            else if (m_state.destination == Destination::FieldInst)
                instructionPiece({c, false});
            m_fallbackLeft = m_state.unicodeSkip;
        }
        break;
    default:
        break;
    }
}

// Words that start a destination: one skipped, the font table, \upr and its \ud half.
void Reader::destinationWord(const rtf::ControlWord& word) {
    switch (word.action) {
    case Action::Skip:
        destination(Destination::Skip);
        break;
    case Action::TextDest:
        break;
    case Action::FontTable:
        destination(Destination::FontTable);
        break;
    case Action::Upr:
        destination(Destination::Upr);
        break;
    case Action::Ud:
        if (m_state.destination == Destination::Upr)
            m_state.destination = Destination::Text;
        break;
    default:
        break;
    }
}

// A field and its instruction.
void Reader::fieldWord(const rtf::ControlWord& word) {
    switch (word.action) {
    case Action::Field:
        // Groups past kMaxSavedGroups restore nothing as they end, so no field starts there.
        if (m_state.destination == Destination::Text && !m_state.field && m_unsavedDepth == 0) {
            m_state.field = true;
            m_fields.push_back(Field{m_text.size(), {}, {}, -1});
        }
        break;
    case Action::FieldInst:
        // The instruction of the field whose group holds this one.
        if (m_state.destination == Destination::Text && m_unsavedDepth == 0 && !m_saved.empty() &&
            m_saved.back().field)
            m_state.destination = Destination::FieldInst;
        else
            destination(Destination::Skip);
        break;
    default:
        break;
    }
}

// A list item's label: \listtext, and an older list's numbering (\pn) with its words.
void Reader::listWord(const rtf::ControlWord& word, const Token& t) {
    switch (word.action) {
    case Action::ListText:
        // Its text is held until it shows whether it holds more than blanks, as AbiWord's do,
        // whose numbers are in the \pn that follows.
        if (m_state.destination == Destination::Text && !m_state.label) {
            m_state.label = true;
            m_state.inLabel = true;
            m_text.hold();
        }
        break;
    case Action::Pn:
        if (m_state.destination == Destination::Text) {
            m_state.destination = Destination::Numbering;
            m_numbering = LegacyNumbering{};
        } else {
            destination(Destination::Skip);
        }
        break;
    case Action::PnLevel:
        if (m_state.destination == Destination::Numbering)
            m_numbering.level = static_cast<int>(word.value);
        break;
    case Action::PnFormat:
        if (m_state.destination == Destination::Numbering)
            m_numbering.format = static_cast<NoteNumbers>(word.value);
        break;
    case Action::PnStart:
        if (m_state.destination == Destination::Numbering && t.hasParam)
            m_numbering.start = t.param;
        break;
    case Action::PnFont:
        if (m_state.destination == Destination::Numbering && t.hasParam)
            m_numbering.font = t.param;
        break;
    case Action::PnText:
        if (m_state.destination == Destination::Numbering)
            m_state.destination = word.value == 0 ? Destination::PnBefore : Destination::PnAfter;
        else
            destination(Destination::Skip);
        break;
    default:
        break;
    }
}

// Notes, how they are numbered, and the section breaks that may start their numbers anew.
void Reader::noteWord(const rtf::ControlWord& word) {
    switch (word.action) {
    case Action::Footnote:
        // The note's number marks its place in the text, as a printed page shows it, once the
        // note's group ends and so shows whether it was an endnote; the note's own text is not
        // part of the body.
        if (m_state.destination == Destination::Text)
            m_state.note = Note::Footnote;
        destination(Destination::Skip);
        break;
    case Action::Endnote:
        if (m_state.note == Note::Footnote)
            m_state.note = Note::Endnote;
        break;
    case Action::NoteNumbers:
        (word.value & 0x10 ? m_endnoteNumbers : m_footnoteNumbers) =
            static_cast<NoteNumbers>(word.value & 0x0F);
        break;
    case Action::NoteRestart:
        m_footnoteRestart = static_cast<int>(word.value);
        break;
    case Action::SectionStart:
        if (m_state.destination == Destination::Text)
            m_sectionStartsPage = word.value == 1;
        break;
    default:
        break;
    }
}

// The outermost table's rows and cells.
void Reader::tableWord(const rtf::ControlWord& word) {
    switch (word.action) {
    case Action::Cell:
        if (m_state.destination == Destination::Text) {
            // A cell merged into the one before it is part of that cell: an empty one adds no
            // line of its own, as it shows no cell of its own.
            const bool merged = m_cellsInRow < m_mergedCells.size() && m_mergedCells[m_cellsInRow];
            ++m_cellsInRow;
            if (merged && m_text.size() == m_cellEnd)
                break;
            paragraph();
            m_cellEnd = m_text.size();
        }
        break;
    case Action::Row:
        if (m_state.destination == Destination::Text) {
            m_cellsInRow = 0;
            m_rowEnd = m_text.size();
        }
        break;
    // Rows of nested tables, headers and the like leave the outermost table's cells alone.
    case Action::RowDefaults:
        if (m_state.destination == Destination::Text && !m_state.nestedRow) {
            m_mergedCells.clear();
            m_nextCellMerged = false;
        }
        break;
    case Action::CellMerged:
        if (m_state.destination == Destination::Text && !m_state.nestedRow)
            m_nextCellMerged = true;
        break;
    case Action::CellEnd:
        if (m_state.destination == Destination::Text && !m_state.nestedRow) {
            if (m_mergedCells.size() < kMaxRowCells)
                m_mergedCells.push_back(m_nextCellMerged);
            m_nextCellMerged = false;
        }
        break;
    case Action::NestedRow:
        m_state.nestedRow = true;
        break;
    default:
        break;
    }
}

// Fonts and the code pages they and the document read their bytes in.
void Reader::fontWord(const rtf::ControlWord& word, const Token& t) {
    switch (word.action) {
    case Action::Font:
        if (!t.hasParam)
            break;
        if (m_state.destination == Destination::FontTable) {
            // Past any real font table's size, further fonts read in the document's code page
            // rather than let one file grow the table without end.
            m_definingFont = -1;
            m_fontName.clear();
            m_readingFontName = true;
            if (m_fontCodePages.size() < kMaxFonts || m_fontCodePages.contains(t.param)) {
                m_definingFont = t.param;
                m_fontCodePages.try_emplace(t.param, -1);
            }
            ++m_codePageGeneration;
        } else if (m_state.destination == Destination::ListTable) {
            if (ListLevelDefinition* level = definingLevel())
                level->font = t.param;
        } else {
            m_state.font = t.param;
        }
        break;
    case Action::FontCharset:
        if (m_state.destination == Destination::FontTable && t.hasParam && m_definingFont >= 0) {
            auto& cp = m_fontCodePages[m_definingFont];
            if (cp == -1) // a \cpg given before wins
                cp = codePageOfCharset(t.param);
            ++m_codePageGeneration;
        }
        break;
    case Action::FontCodePage:
        if (m_state.destination == Destination::FontTable && t.hasParam && m_definingFont >= 0) {
            m_fontCodePages[m_definingFont] = t.param;
            ++m_codePageGeneration;
        }
        break;
    case Action::DefaultFont:
        if (t.hasParam) {
            m_defaultFont = t.param;
            if (m_state.font < 0)
                m_state.font = t.param;
        }
        break;
    case Action::Plain:
        m_state.font = m_defaultFont;
        break;
    case Action::AnsiCodePage:
        if (t.hasParam) {
            m_documentCodePage = t.param;
            ++m_codePageGeneration;
        }
        break;
    case Action::CharacterSet:
        m_documentCodePage = static_cast<int>(word.value);
        ++m_codePageGeneration;
        break;
    default:
        break;
    }
}

void Reader::controlSymbol(char c) {
    switch (c) {
    case '\\':
    case '{':
    case '}':
        if (m_state.destination == Destination::Text)
            text(std::string_view(&c, 1));
        else if (m_state.destination == Destination::FieldInst)
            instruction(std::string_view(&c, 1));
        return;
    }
    flushPendingBytes();
    switch (c) {
    case '~':
        emit(0x00A0);
        break;
    case '_':
        emit(0x2011);
        break;
    case '-':
        emit(0x00AD);
        break;
    case '\n': // the same as \par
        if (m_state.destination == Destination::Text)
            m_paragraphInSection = true;
        paragraph();
        break;
    case '\t':
        emit('\t');
        break;
    default:
        break;
    }
}

void Reader::fontName(std::string_view s) {
    for (const char c : s) {
        if (!m_readingFontName)
            return;
        if (c == ';')
            finishFontName();
        else if (m_fontName.size() < kMaxNameLength)
            m_fontName.push_back(c);
    }
}

void Reader::finishFontName() {
    if (!m_readingFontName)
        return;
    m_readingFontName = false;
    std::string_view name = m_fontName;
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    while (!name.empty() && name.front() == ' ')
        name.remove_prefix(1);
    if (m_definingFont < 0)
        return;
    // The name decides over \fcharset: Word shows a font named Symbol as Symbol whatever
    // character set the file gives it. A symbol font of a name not known here, or of none, is
    // read as Symbol: LibreOffice writes its bullet fonts so ("Bullets", \fcharset2).
    int& codePage = m_fontCodePages[m_definingFont];
    const SymbolFont font = symbolFontNamed(name);
    if (font != SymbolFont::None)
        codePage = font == SymbolFont::Symbol ? kSymbolFontCodePage : kWingdingsCodePage;
    else if (codePage == kSymbolCodePage && !hasSymbolsOfItsOwn(name))
        codePage = kSymbolFontCodePage;
    ++m_codePageGeneration;
}

void Reader::instruction(std::string_view s) {
    std::string& text = m_fields.back().instruction;
    text.append(s.substr(0, kMaxInstructionLength - std::min(kMaxInstructionLength, text.size())));
    for (const char b : s.substr(0, kMaxInstructionLength))
        instructionPiece({static_cast<unsigned char>(b), true});
}

void Reader::instructionPiece(Piece piece) {
    Field& field = m_fields.back();
    if (field.characters.empty())
        field.font = m_state.font;
    if (field.characters.size() < kMaxInstructionLength)
        field.characters.push_back(piece);
}

void Reader::legacyLabel() {
    // An older list's paragraph shows its label even when the file holds no \pntext for it, as
    // word processors number it: the text before, the number (counting on from the paragraph
    // before, if that was numbered too), the text after, a tab. A bullet is its text before.
    if (m_labelParagraph == m_paragraphs || m_numbering.level == 2)
        return;
    m_labelParagraph = m_paragraphs;
    m_text.dropHeld(); // a label of blanks alone
    const GroupState outer = m_state;
    m_state.inLabel = true;
    if (m_numbering.font >= 0)
        m_state.font = m_numbering.font;
    labelText(m_numbering.before);
    if (m_numbering.level == 0) {
        const bool continues = m_lastNumberedParagraph != ~std::size_t(0) &&
                               m_lastNumberedParagraph + 1 == m_paragraphs;
        m_lastNumber = continues && m_lastNumber < (1 << 30) ? m_lastNumber + 1
                                                             : std::max(m_numbering.start, 0);
        m_lastNumberedParagraph = m_paragraphs;
        m_text +=
            noteMark(m_lastNumber, m_lastNumber > 0 ? m_numbering.format : NoteNumbers::Arabic);
    }
    labelText(m_numbering.after);
    m_state = outer;
    m_text.push_back(u'\t');
}

// The list table, and the words of the body that say which list a paragraph is in.
void Reader::listTableWord(const rtf::ControlWord& word, const Token& t) {
    const int value = t.hasParam ? t.param : 0;
    switch (word.action) {
    case Action::ListTable:
        if (m_state.destination == Destination::Text)
            m_state.destination =
                word.value == 0 ? Destination::ListTable : Destination::ListOverrides;
        else
            destination(Destination::Skip);
        break;
    case Action::ListPart:
        if (m_state.destination == Destination::ListTable && word.value == 0 &&
            m_lists.size() < kMaxLists)
            m_lists.emplace_back();
        else if (m_state.destination == Destination::ListTable && word.value == 1 &&
                 !m_lists.empty() && m_lists.back().levels.size() < kListLevels)
            m_lists.back().levels.emplace_back();
        else if (m_state.destination == Destination::ListOverrides && word.value == 2)
            m_overrideList = 0;
        break;
    case Action::ListValue:
        if (m_state.destination == Destination::ListOverrides && word.value == 0) {
            m_overrideList = value;
        } else if (m_state.destination == Destination::ListTable) {
            ListLevelDefinition* level = definingLevel();
            if (word.value == 0 && !m_lists.empty())
                m_lists.back().id = value;
            else if (level && word.value == 1)
                level->format = value;
            else if (level && word.value == 2)
                level->start = value;
            else if (level && word.value == 3)
                level->follow = value;
        }
        break;
    case Action::LevelText:
        if (m_state.destination == Destination::ListTable && definingLevel()) {
            definingLevel()->text.clear();
            m_state.destination = Destination::LevelText;
        }
        break;
    case Action::ListNumber:
        if (m_state.destination == Destination::Text)
            m_state.list = value;
        else if (m_state.destination == Destination::ListOverrides && m_overrideList != 0 &&
                 (m_listOverrides.size() < kMaxLists || m_listOverrides.contains(value)))
            m_listOverrides[value] = m_overrideList;
        break;
    case Action::ListLevel:
        if (m_state.destination == Destination::Text)
            m_state.listLevel =
                static_cast<std::uint8_t>(std::clamp(value, 0, int(kListLevels) - 1));
        break;
    case Action::ParagraphDefaults:
        if (m_state.destination == Destination::Text) {
            m_state.list = 0;
            m_state.listLevel = 0;
        }
        break;
    default:
        break;
    }
}

void Reader::listLabel() {
    // Once for each paragraph, whether its list is defined or not; never inside a label.
    if (m_state.inLabel)
        return;
    m_labelParagraph = m_paragraphs;
    const auto override = m_listOverrides.find(m_state.list);
    if (override == m_listOverrides.end())
        return;
    const auto list = std::find_if(m_lists.begin(), m_lists.end(), [&](const ListDefinition& l) {
        return l.id == override->second;
    });
    const std::size_t levelIndex = m_state.listLevel;
    if (list == m_lists.end() || levelIndex >= list->levels.size())
        return;
    // Numbers count on within the paragraph's \lsN; a level starts again after one above it.
    ListNumbers& numbers = m_listNumbers[m_state.list];
    const ListLevelDefinition& level = list->levels[levelIndex];
    int& last = numbers.last[levelIndex];
    last = numbers.started[levelIndex] && last < (1 << 30) ? last + 1 : std::max(level.start, 0);
    numbers.started[levelIndex] = true;
    for (std::size_t deeper = levelIndex + 1; deeper < kListLevels; ++deeper)
        numbers.started[deeper] = false;

    std::span<const Piece> text = level.text;
    if (text.empty())
        return;
    text = text.subspan(1, std::min<std::size_t>(text[0].value, text.size() - 1));
    if (text.empty())
        return;
    m_text.dropHeld(); // a label of blanks alone
    const GroupState outer = m_state;
    m_state.inLabel = true;
    if (level.font >= 0)
        m_state.font = level.font;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool number = i < text.size() && text[i].isByte && text[i].value < kListLevels;
        if (i < text.size() && !number)
            continue;
        labelText(text.subspan(start, i - start));
        start = i + 1;
        if (!number || text[i].value >= list->levels.size())
            continue;
        const ListLevelDefinition& of = list->levels[text[i].value];
        const int n =
            numbers.started[text[i].value] ? numbers.last[text[i].value] : std::max(of.start, 0);
        constexpr NoteNumbers formats[] = {NoteNumbers::Arabic, NoteNumbers::UpperRoman,
                                           NoteNumbers::LowerRoman, NoteNumbers::UpperAlpha,
                                           NoteNumbers::LowerAlpha};
        if (of.format != 255)
            m_text += noteMark(n, n > 0 && of.format >= 0 && of.format < 5 ? formats[of.format]
                                                                           : NoteNumbers::Arabic);
    }
    m_state = outer;
    if (level.follow == 0)
        m_text.push_back(u'\t');
    else if (level.follow == 1)
        m_text.push_back(u' ');
}

void Reader::labelText(std::span<const Piece> text) {
    for (const Piece piece : text) {
        if (piece.isByte) {
            byte(static_cast<std::uint8_t>(piece.value));
        } else {
            flushPendingBytes();
            m_text.push_back(shown(piece.value));
        }
    }
    flushPendingBytes();
}

void Reader::finishField() {
    // A field whose result is empty shows what its instruction names, if it names a character:
    // Word writes SYMBOL fields so.
    const Field field = std::move(m_fields.back());
    m_fields.pop_back();
    if (m_state.destination != Destination::Text || m_text.size() != field.resultStart)
        return;
    if (listLabelDue())
        listLabel();
    if (const char32_t c = symbolFieldCharacter(field.instruction)) {
        appendCodePoint(c, m_text);
        return;
    }
    // A MACROBUTTON field shows its display text, which LibreOffice writes for the placeholders
    // of its templates with no result: "MACROBUTTON None Recipient name".
    if (const std::size_t start = macroButtonText(field.characters); start != 0) {
        const std::int32_t font = m_state.font;
        m_state.font = field.font;
        labelText(std::span(field.characters).subspan(start));
        m_state.font = font;
    }
}

const CodePage& Reader::lookUpCodePage() {
    int number = m_documentCodePage;
    if (const auto it = m_fontCodePages.find(m_state.font);
        it != m_fontCodePages.end() && it->second != -1)
        number = it->second;
    if (number == 0)
        number = 1252;
    CachedCodePage& c =
        m_cachedCodePages[static_cast<std::uint32_t>(m_state.font) % std::size(m_cachedCodePages)];
    c = {m_codePageGeneration, m_state.font, &CodePage::get(number)};
    return *c.page;
}

void Reader::anyText(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    // A lead byte waiting for its trail takes the first byte, whatever it is.
    while (i < n && m_pendingCount > 0)
        byte(static_cast<std::uint8_t>(s[i++]));
    if (i == n)
        return;
    if (static_cast<std::uint8_t>(s[i]) >= 0x80 || codePage().mapsAscii()) {
        for (; i < n; ++i)
            byte(static_cast<std::uint8_t>(s[i]));
        return;
    }
    // The tokenizer's runs are all ASCII, or all not.
    m_text.ascii(s.substr(i));
}

void Reader::byte(std::uint8_t b) {
    const CodePage& cp = codePage();
    if (m_pendingCount > 0) {
        m_pending[m_pendingCount++] = b;
        if (cp.kind() == CodePage::Kind::DoubleByte) {
            const char32_t c = cp.pair(m_pending[0], b);
            m_pendingCount = 0;
            if (c != 0) {
                appendCodePoint(c, m_text);
            } else {
                // Not a pair after all: the lead byte is lost, the second byte reads alone.
                m_text.push_back(u'\uFFFD');
                if (b >= 0x80)
                    byte(b);
                else
                    m_text.push_back(b);
            }
            return;
        }
        if ((b & 0xC0) != 0x80) {
            m_pendingCount = 0;
            m_text.push_back(u'\uFFFD');
            byte(b);
            return;
        }
        if (m_pendingCount == m_pendingNeed) {
            std::u16string c;
            appendUtf8AsUtf16(
                std::string_view(reinterpret_cast<const char*>(m_pending), m_pendingCount), c);
            m_text += c;
            m_pendingCount = 0;
        }
        return;
    }
    switch (cp.kind()) {
    case CodePage::Kind::SingleByte:
        appendCodePoint(cp.single(b), m_text);
        return;
    case CodePage::Kind::DoubleByte:
        if (cp.isLead(b)) {
            m_pending[0] = b;
            m_pendingCount = 1;
            m_pendingNeed = 2;
        } else {
            appendCodePoint(cp.single(b), m_text);
        }
        return;
    case CodePage::Kind::Utf8:
        if (b < 0x80) {
            m_text.push_back(b);
        } else if (const int need = utf8SequenceLength(b); need > 1) {
            m_pending[0] = b;
            m_pendingCount = 1;
            m_pendingNeed = static_cast<std::uint8_t>(need);
        } else {
            m_text.push_back(u'\uFFFD');
        }
        return;
    }
}

void Reader::flushPendingBytes() {
    if (m_pendingCount > 0) {
        m_pendingCount = 0;
        m_text.push_back(u'\uFFFD');
    }
}

} // namespace

ReadResult readRtf(std::string_view bytes, const GoOn& goOn) {
    return Reader(bytes, nullptr, &goOn).run();
}

ReadResult readRtf(std::string_view bytes, TextSink& sink) {
    return Reader(bytes, &sink).run();
}

ReadResult readRtf(std::string_view bytes, Utf16Sink& sink, const GoOn& goOn) {
    return Reader(bytes, nullptr, &goOn, &sink).run();
}

} // namespace richtext
