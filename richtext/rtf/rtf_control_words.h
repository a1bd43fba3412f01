// What the reader does with each control word it knows. Every other word is ignored, as RTF
// asks of readers; a destination that is not known and is marked with \* is skipped. Words of
// formatting are known, though they change nothing in the text, so that a group marked with \*
// that starts with one (highlighters write each token as {\*\cs2\cf2 ...}) is read, as word
// processors read it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace richtext::rtf {

enum class Action : std::uint8_t {
    Char,         // emits `value` (a Unicode character)
    Skip,         // starts a destination that holds no document text
    TextDest,     // a destination whose text is document text (known, so \* keeps it)
    Field,        // \field: its result is text; an empty one may stand for a character
    FieldInst,    // \fldinst: the field's instruction, read only for what it names
    FontTable,    // \fonttbl
    Upr,          // \upr: its first part is the ANSI copy of the \ud part that follows
    Ud,           // \ud: the Unicode part of \upr
    Footnote,     // \footnote: the note's text is left out, its number shows in its place
    Endnote,      // \ftnalt: the note being read is an endnote, numbered apart
    NoteNumbers,  // \ftnnXXX, \aftnnXXX: how notes are numbered; `value` says which and how
    NoteRestart,  // \ftnrstcont (0), \ftnrestart (1: each section), \ftnrstpg (2: each page)
    SectionStart, // \sbkXXX, \sectd: whether the section starts a page (`value` 1) or not
    Paragraph,    // \par, \nestcell (`value` 1): '\n', ending a paragraph
    Cell,         // \cell: '\n', ending a cell of the outermost table
    Row,          // \row: the end of a row of the outermost table
    RowDefaults,  // \trowd: a row's cell definitions start anew
    CellMerged,   // \clmrg: the next cell defined is merged into the one before it
    CellEnd,      // \cellxN: a cell's definition ends
    NestedRow,    // \nesttableprops: a nested table's row properties (its text is text)
    ListText,     // \listtext, \pntext: the text of a list item's number or bullet
    Pn,           // \pn: an older list's numbering of this paragraph
    PnLevel,      // \pnlvlbody, \pnlvlN (0), \pnlvlblt (1: a bullet), \pnlvlcont (2: no label)
    PnFormat,     // \pndec, \pnlcltr...: how the number is written, as for notes
    PnStart,      // \pnstartN
    PnFont,       // \pnfN: the font of the text before and after the number
    PnText,       // \pntxtb (0), \pntxta (1): text before and after the number
    Break,        // \column (0), \sect (1), \page (2): a line break, unless a paragraph just ended
    Uc,           // \ucN
    U,            // \uN
    Font,         // \fN
    FontCharset,  // \fcharsetN
    FontCodePage, // \cpgN
    DefaultFont,  // \deffN
    Plain,        // \plain: back to the default font
    AnsiCodePage, // \ansicpgN
    CharacterSet, // \ansi, \mac, \pc, \pca: `value` is the code page
    Formatting,   // \b, \cs, \fs...: nothing to the text, but a {\* group it starts is read
    ListTable,    // \listtable (0), \listoverridetable (1): lists' definitions, read for labels
    ListPart,     // \list (0), \listlevel (1), \listoverride (2): one definition starts
    ListValue,    // \listid (0), \levelnfc (1), \levelnfcn (1), \levelstartat (2), \levelfollow (3)
    LevelText,    // \leveltext: a level's label, its numbers' places marked
    ListNumber,   // \lsN: the paragraph's list, or the list an override stands for
    ListLevel,    // \ilvlN: the paragraph's level in its list
    ParagraphDefaults, // \pard: no list
};

struct ControlWord {
    std::string_view name;
    Action action;
    char32_t value = 0;
};

// Sorted by name (checked below), so that the table is easy to read and free of duplicates.
inline constexpr ControlWord kControlWords[] = {
    {"ab", Action::Formatting},
    {"af", Action::Formatting},
    {"afs", Action::Formatting},
    {"aftncn", Action::Skip},
    {"aftnnalc", Action::NoteNumbers, 0x11},
    {"aftnnar", Action::NoteNumbers, 0x10},
    {"aftnnauc", Action::NoteNumbers, 0x12},
    {"aftnnchi", Action::NoteNumbers, 0x15},
    {"aftnnrlc", Action::NoteNumbers, 0x13},
    {"aftnnruc", Action::NoteNumbers, 0x14},
    {"aftnsep", Action::Skip},
    {"aftnsepc", Action::Skip},
    {"ai", Action::Formatting},
    {"annotation", Action::Skip},
    {"ansi", Action::CharacterSet, 1252},
    {"ansicpg", Action::AnsiCodePage},
    {"atnauthor", Action::Skip},
    {"atndate", Action::Skip},
    {"atnicn", Action::Skip},
    {"atnid", Action::Skip},
    {"atnparent", Action::Skip},
    {"atnref", Action::Skip},
    {"atntime", Action::Skip},
    {"author", Action::Skip},
    {"b", Action::Formatting},
    {"bkmkend", Action::Skip},
    {"bkmkstart", Action::Skip},
    {"bullet", Action::Char, 0x2022},
    {"buptim", Action::Skip},
    {"caps", Action::Formatting},
    {"category", Action::Skip},
    {"cb", Action::Formatting},
    {"cbpat", Action::Formatting},
    {"cell", Action::Cell},
    {"cellx", Action::CellEnd},
    {"cf", Action::Formatting},
    {"charscalex", Action::Formatting},
    {"chcbpat", Action::Formatting},
    {"clmrg", Action::CellMerged},
    {"colortbl", Action::Skip},
    {"column", Action::Break},
    {"comment", Action::Skip},
    {"company", Action::Skip},
    {"cpg", Action::FontCodePage},
    {"creatim", Action::Skip},
    {"cs", Action::Formatting},
    {"datafield", Action::Skip},
    {"dbch", Action::Formatting},
    {"deff", Action::DefaultFont},
    {"dn", Action::Formatting},
    {"do", Action::Skip},
    {"doccomm", Action::Skip},
    {"docvar", Action::Skip},
    {"ds", Action::Formatting},
    {"emdash", Action::Char, 0x2014},
    {"endash", Action::Char, 0x2013},
    {"expnd", Action::Formatting},
    {"expndtw", Action::Formatting},
    {"f", Action::Font},
    {"fcharset", Action::FontCharset},
    {"ffdeftext", Action::Skip},
    {"ffentrymcr", Action::Skip},
    {"ffexitmcr", Action::Skip},
    {"ffformat", Action::Skip},
    {"ffhelptext", Action::Skip},
    {"ffl", Action::Skip},
    {"ffname", Action::Skip},
    {"ffstattext", Action::Skip},
    {"fi", Action::Formatting},
    {"field", Action::Field},
    {"file", Action::Skip},
    {"filetbl", Action::Skip},
    {"fldinst", Action::FieldInst},
    {"fldrslt", Action::TextDest},
    {"fonttbl", Action::FontTable},
    {"footer", Action::Skip},
    {"footerf", Action::Skip},
    {"footerl", Action::Skip},
    {"footerr", Action::Skip},
    {"footnote", Action::Footnote},
    {"formfield", Action::Skip},
    {"fs", Action::Formatting},
    {"ftnalt", Action::Endnote},
    {"ftncn", Action::Skip},
    {"ftnnalc", Action::NoteNumbers, 0x01},
    {"ftnnar", Action::NoteNumbers, 0x00},
    {"ftnnauc", Action::NoteNumbers, 0x02},
    {"ftnnchi", Action::NoteNumbers, 0x05},
    {"ftnnrlc", Action::NoteNumbers, 0x03},
    {"ftnnruc", Action::NoteNumbers, 0x04},
    {"ftnrestart", Action::NoteRestart, 1},
    {"ftnrstcont", Action::NoteRestart, 0},
    {"ftnrstpg", Action::NoteRestart, 2},
    {"ftnsep", Action::Skip},
    {"ftnsepc", Action::Skip},
    {"generator", Action::Skip},
    {"header", Action::Skip},
    {"headerf", Action::Skip},
    {"headerl", Action::Skip},
    {"headerr", Action::Skip},
    {"hich", Action::Formatting},
    {"highlight", Action::Formatting},
    {"i", Action::Formatting},
    {"ilvl", Action::ListLevel},
    {"info", Action::Skip},
    {"kerning", Action::Formatting},
    {"keywords", Action::Skip},
    {"lang", Action::Formatting},
    {"langfe", Action::Formatting},
    {"langnp", Action::Formatting},
    {"ldblquote", Action::Char, 0x201C},
    {"levelfollow", Action::ListValue, 3},
    {"levelnfc", Action::ListValue, 1},
    {"levelnfcn", Action::ListValue, 1},
    {"levelnumbers", Action::Skip},
    {"levelstartat", Action::ListValue, 2},
    {"leveltext", Action::LevelText},
    {"li", Action::Formatting},
    {"line", Action::Char, '\n'},
    {"list", Action::ListPart, 0},
    {"listid", Action::ListValue, 0},
    {"listlevel", Action::ListPart, 1},
    {"listname", Action::Skip},
    {"listoverride", Action::ListPart, 2},
    {"listoverridetable", Action::ListTable, 1},
    {"listtable", Action::ListTable, 0},
    {"listtext", Action::ListText},
    {"loch", Action::Formatting},
    {"lquote", Action::Char, 0x2018},
    {"ls", Action::ListNumber},
    {"ltrch", Action::Formatting},
    {"ltrpar", Action::Formatting},
    {"mac", Action::CharacterSet, 10000},
    {"manager", Action::Skip},
    {"nestcell", Action::Paragraph, 1},
    {"nesttableprops", Action::NestedRow}, // some writers put cells in it too
    {"nonesttables", Action::Skip},
    {"nonshppict", Action::Skip},
    {"nosupersub", Action::Formatting},
    {"objdata", Action::Skip},
    {"object", Action::Skip},
    {"operator", Action::Skip},
    {"outl", Action::Formatting},
    {"page", Action::Break, 2},
    {"par", Action::Paragraph},
    {"pard", Action::ParagraphDefaults},
    {"pc", Action::CharacterSet, 437},
    {"pca", Action::CharacterSet, 850},
    {"pict", Action::Skip},
    {"plain", Action::Plain},
    {"pn", Action::Pn},
    {"pndec", Action::PnFormat, 0},
    {"pnf", Action::PnFont},
    {"pnlcltr", Action::PnFormat, 1},
    {"pnlcrm", Action::PnFormat, 3},
    {"pnlvl", Action::PnLevel, 0},
    {"pnlvlblt", Action::PnLevel, 1},
    {"pnlvlbody", Action::PnLevel, 0},
    {"pnlvlcont", Action::PnLevel, 2},
    {"pnseclvl", Action::Skip},
    {"pnstart", Action::PnStart},
    {"pntext", Action::ListText},
    {"pntxta", Action::PnText, 1},
    {"pntxtb", Action::PnText, 0},
    {"pnucltr", Action::PnFormat, 2},
    {"pnucrm", Action::PnFormat, 4},
    {"printim", Action::Skip},
    {"private", Action::Skip},
    {"qc", Action::Formatting},
    {"qj", Action::Formatting},
    {"ql", Action::Formatting},
    {"qr", Action::Formatting},
    {"rdblquote", Action::Char, 0x201D},
    {"result", Action::Skip},
    {"revtbl", Action::Skip},
    {"revtim", Action::Skip},
    {"ri", Action::Formatting},
    {"row", Action::Row},
    {"rquote", Action::Char, 0x2019},
    {"rsidtbl", Action::Skip},
    {"rtlch", Action::Formatting},
    {"rtlpar", Action::Formatting},
    {"s", Action::Formatting},
    {"sa", Action::Formatting},
    {"sb", Action::Formatting},
    {"sbkcol", Action::SectionStart, 0},
    {"sbkeven", Action::SectionStart, 1},
    {"sbknone", Action::SectionStart, 0},
    {"sbkodd", Action::SectionStart, 1},
    {"sbkpage", Action::SectionStart, 1},
    {"scaps", Action::Formatting},
    {"sect", Action::Break, 1},
    {"sectd", Action::SectionStart, 1},
    {"shad", Action::Formatting},
    {"shp", Action::Skip},
    {"shpinst", Action::Skip},
    {"shprslt", Action::Skip},
    {"sl", Action::Formatting},
    {"slmult", Action::Formatting},
    {"strike", Action::Formatting},
    {"striked", Action::Formatting},
    {"stylesheet", Action::Skip},
    {"sub", Action::Formatting},
    {"subject", Action::Skip},
    {"super", Action::Formatting},
    {"tab", Action::Char, '\t'},
    {"tc", Action::Skip},
    {"template", Action::Skip},
    {"title", Action::Skip},
    {"trowd", Action::RowDefaults},
    {"ts", Action::Formatting},
    {"txe", Action::Skip},
    {"u", Action::U},
    {"uc", Action::Uc},
    {"ud", Action::Ud},
    {"ul", Action::Formatting},
    {"uld", Action::Formatting},
    {"uldash", Action::Formatting},
    {"uldb", Action::Formatting},
    {"ulnone", Action::Formatting},
    {"ulw", Action::Formatting},
    {"ulwave", Action::Formatting},
    {"up", Action::Formatting},
    {"upr", Action::Upr},
    {"userprops", Action::Skip},
    {"v", Action::Formatting},
    {"xe", Action::Skip},
    {"xmlnstbl", Action::Skip},
};

constexpr bool controlWordsSorted() {
    for (std::size_t i = 1; i < std::size(kControlWords); ++i)
        if (!(kControlWords[i - 1].name < kControlWords[i].name))
            return false;
    return true;
}
static_assert(controlWordsSorted(), "kControlWords must be sorted by name, without duplicates");

// Words are found by hashing into a table of the words' indexes: one or two names compared for
// each control word of a document, where a search of the sorted table took several.
constexpr int kHashBits = 10; // 1 KiB, five times the words: probes stay short

// Mixes the length and three of the letters, which tell the words of the table apart well.
constexpr std::size_t hashName(std::string_view name) noexcept {
    const std::size_t n = name.size();
    std::uint32_t h = static_cast<std::uint32_t>(n);
    h = h * 31 + static_cast<unsigned char>(name[0]);
    h = h * 31 + static_cast<unsigned char>(name[n / 2]);
    h = h * 31 + static_cast<unsigned char>(name[n - 1]);
    return (h * 0x9E3779B1u) >> (32 - kHashBits);
}

// Linear probing; 0 is an empty slot, else the word's index + 1.
inline constexpr auto kControlWordSlots = [] {
    std::array<std::uint8_t, std::size_t{1} << kHashBits> slots{};
    for (std::size_t i = 0; i < std::size(kControlWords); ++i) {
        std::size_t slot = hashName(kControlWords[i].name);
        while (slots[slot] != 0)
            slot = (slot + 1) & (slots.size() - 1);
        slots[slot] = static_cast<std::uint8_t>(i + 1);
    }
    return slots;
}();
static_assert(std::size(kControlWords) < 255, "a word's index + 1 must fit a slot");

inline constexpr std::size_t kNoControlWord = std::size(kControlWords);

constexpr bool sameName(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The word's index in the table, or kNoControlWord.
constexpr std::size_t indexOfControlWord(std::string_view name) noexcept {
    if (name.empty() || name[0] < 'a' || name[0] > 'z')
        return kNoControlWord; // every word RTF defines is lower case
    for (std::size_t slot = hashName(name);; slot = (slot + 1) & (kControlWordSlots.size() - 1)) {
        const std::size_t entry = kControlWordSlots[slot];
        if (entry == 0)
            return kNoControlWord;
        if (sameName(kControlWords[entry - 1].name, name))
            return entry - 1;
    }
}

inline const ControlWord* findControlWord(std::string_view name) noexcept {
    const std::size_t i = indexOfControlWord(name);
    return i == kNoControlWord ? nullptr : &kControlWords[i];
}

// A group that starts with one of these words holds no text of the document: the reader skips
// it (or reads it only for labels, the list table), and the formatting scan passes over it,
// since a save as plain text loses it whole.
constexpr bool isSkippedDestination(std::string_view name) noexcept {
    const std::size_t i = indexOfControlWord(name);
    return i != kNoControlWord && (kControlWords[i].action == Action::Skip ||
                                   kControlWords[i].action == Action::ListTable);
}

// A word of character or paragraph formatting: a group marked with \* that starts with one is
// read as any other group, by word processors and this reader alike.
constexpr bool isFormattingWord(std::string_view name) noexcept {
    const std::size_t i = indexOfControlWord(name);
    return i != kNoControlWord && kControlWords[i].action == Action::Formatting;
}

constexpr bool everyWordFound() {
    for (std::size_t i = 0; i < std::size(kControlWords); ++i)
        if (indexOfControlWord(kControlWords[i].name) != i)
            return false;
    return true;
}
static_assert(everyWordFound());
static_assert(indexOfControlWord("ab") == 0);
static_assert(indexOfControlWord("xmlnstbl") == std::size(kControlWords) - 1);
static_assert(kControlWords[indexOfControlWord("par")].action == Action::Paragraph);
static_assert(indexOfControlWord("pa") == kNoControlWord);
static_assert(indexOfControlWord("parx") == kNoControlWord);
static_assert(indexOfControlWord("Par") == kNoControlWord);
static_assert(isSkippedDestination("stylesheet") && !isSkippedDestination("fldrslt"));

} // namespace richtext::rtf
