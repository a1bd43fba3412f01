// Reading bytes into the document's text: RTF features one at a time, code pages, \uN with its
// fallback, damaged input, and plain text in each encoding. Expected texts are literals.
#include "rtf_reader.h"
#include "utf.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

using richtext::ReadStatus;

// One row is a whole file and what reading it has to give. GivesText reads the bytes twice, at
// once and as a stream, and holds both results against the same expectation. Names must be unique
// within a suite and hold only letters, digits and underscores, because GoogleTest builds test
// names from them.
struct ReadCase {
    const char* name;
    // Carries its own length, because several rows hold NUL bytes, where a bare literal would end
    // at the first one. Such rows pass the length to the constructor: in nul_bytes_ignored the 12
    // covers the 8 bytes up to the letter a, a NUL, the b, the brace and a final NUL.
    std::string bytes;
    // Held in UTF-16 units, so a row can expect half of a surrogate pair, as lone_surrogate_kept
    // does with 0xD800.
    std::u16string text;
    // Rows of well-formed RTF leave this out. Damaged and plain files name their status and still
    // expect text, since a status other than Ok does not by itself mean that nothing was read.
    ReadStatus status = ReadStatus::Ok;
};

// GoogleTest finds this overload through the namespace of ReadCase and prints the row's name on
// failure in place of the raw bytes of the struct.
void PrintTo(const ReadCase& row, std::ostream* os) {
    *os << row.name;
}

// Passed as the last argument of each suite of ReadsRtf. A failing row then shows up as, for
// example, Tables/ReadsRtf.GivesText/nested_cells, a name that can be given to a test filter.
std::string rowName(const testing::TestParamInfo<ReadCase>& info) {
    return info.param.name;
}

// A streamed read's slices, joined: as short as the reader makes them, so that every place where
// one may end is tried.
struct Joined : richtext::TextSink {
    // One byte is a wish and not a strict limit: a character such as U+20AC takes three bytes in
    // UTF-8 and may not be divided, so a slice that holds it is longer than asked. The size 0 is
    // tried in AnySliceSize.
    Joined() { sliceBytes = 1; }
    void write(std::string_view slice) override {
        // The reader may call write only when it has text to give, also where a token such as {\b}
        // or a skipped group yields none.
        EXPECT_FALSE(slice.empty());
        // In UTF-8 the bytes after the first of a character have the form 10xxxxxx, so masking
        // with 0xC0 leaves 0x80 for them. If U+20AC, the bytes E2 82 AC, were cut after E2, the
        // next slice would start with 0x82 and fail here, while E2 itself gives 0xC0 and passes.
        EXPECT_NE(static_cast<unsigned char>(slice.front()) & 0xC0, 0x80) << "a split character";
        utf8 += slice;
    }
    // The slices in the order they came. Use a fresh sink for each read, since nothing here clears
    // the text of an earlier one.
    std::string utf8;
};

// Holds no state; it ties ReadCase to the single test body below, which every suite instantiated
// on ReadsRtf runs for each of its rows.
class ReadsRtf : public testing::TestWithParam<ReadCase> {};

// To cover a new case it is enough to add a row to one of the suites. The body then checks the
// text, the status and the absence of an error for the read at once, and the text and status again
// for the streamed read.
TEST_P(ReadsRtf, GivesText) {
    const ReadCase& row = GetParam();
    const richtext::ReadResult result = richtext::readDocument(row.bytes);
    // Compared as UTF-8 first, because a failure then prints both texts in readable form. The
    // check of the units after it prints only that the comparison was false.
    EXPECT_EQ(richtext::utf16ToUtf8(result.text), richtext::utf16ToUtf8(row.text));
    EXPECT_TRUE(result.text == row.text); // also for what UTF-8 cannot show (lone surrogates)
    EXPECT_EQ(result.status, row.status);
    // Holds for damaged RTF too: the rows with UnbalancedGroups pass through here, so damage is
    // reported by the status alone. The error text is for content that is refused, as in
    // NulBytesOutsideUtf16AreAnError.
    EXPECT_TRUE(result.error.empty()) << result.error;

    Joined streamed;
    // The same bytes take the second overload, which hands its text to the sink while it reads.
    // Anything the reader holds back, such as a line break that depends on what follows or a
    // field's missing result, has to come out in the same place as in the read at once.
    const richtext::ReadResult streamedResult = richtext::readDocument(row.bytes, streamed);
    EXPECT_EQ(streamed.utf8, richtext::utf16ToUtf8(row.text));
    // The text went to the sink alone. If it were also returned, a long document would be held in
    // memory although the caller asked for slices.
    EXPECT_TRUE(streamedResult.text.empty());
    // Damage at the end of a file is found after the text before it has been written, and the
    // slices are not taken back. A caller has to look at the status once the read is over.
    EXPECT_EQ(streamedResult.status, row.status);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Basics, ReadsRtf, testing::Values(
    ReadCase{"empty_document", R"({\rtf1})", u""},
    ReadCase{"version_without_number", R"({\rtf})", u""},
    ReadCase{"plain_words", R"({\rtf1\ansi Hello, world})", u"Hello, world"},
    ReadCase{"group_end_restores_state", R"({\rtf1 a{\b b}c})", u"abc"},
    ReadCase{"space_after_word_is_its_delimiter", R"({\rtf1 a\b  b\b0 c})", u"a bc"},
    ReadCase{"negative_parameter_and_delimiter", R"({\rtf1\li-360 x})", u"x"},
    ReadCase{"raw_line_ends_only_wrap", "{\\rtf1 ab\r\ncd\ne\rf}", u"abcdef"},
    ReadCase{"par_line_tab", R"({\rtf1 a\par b\line c\tab d})", u"a\nb\nc\td"},
    ReadCase{"raw_tab_is_a_tab", "{\\rtf1 a\tb}", u"a\tb"},
    ReadCase{"final_par_is_a_line_break", R"({\rtf1 a\par})", u"a\n"},
    ReadCase{"empty_paragraphs", R"({\rtf1 \par\par a\par\par})", u"\n\na\n\n"},
    ReadCase{"backslash_newline_is_par", "{\\rtf1 a\\\nb\\\r\nc}", u"a\nb\nc"},
    ReadCase{"escaped_specials", R"({\rtf1 \\ \{ \}})", u"\\ { }"},
    ReadCase{"special_symbols",
             R"({\rtf1 \emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote\~\_\-})",
             u"\u2014\u2013\u2022\u2018\u2019\u201C\u201D\u00A0\u2011\u00AD"},
    ReadCase{"marks_without_characters", R"({\rtf1 a\ltrmark\zwj\emspace b})", u"ab"},
    ReadCase{"page_and_section_breaks", R"({\rtf1 a\page b\sect c\column d})", u"a\nb\nc\nd"},
    ReadCase{"break_after_par_adds_no_line", R"({\rtf1 a\par\page b\par\sect c})", u"a\nb\nc"},
    ReadCase{"break_after_line_ends_the_paragraph", R"({\rtf1 a\line\sect b\cell\page c})",
             u"a\n\nb\nc"},
    ReadCase{"unknown_words_ignored", R"({\rtf1\foo12 a\barbaz-3 b})", u"ab"},
    ReadCase{"nul_bytes_ignored", std::string("{\\rtf1 a\0b}\0", 12), u"ab"},
    ReadCase{"padding_after_final_brace", std::string("{\\rtf1 a}\r\n \t\0\0", 15), u"a"},
    ReadCase{"utf8_bom_before_header", "\xef\xbb\xbf{\\rtf1 a\\'e9}", u"a\u00E9"},
    ReadCase{"blank_line_before_header", "\r\n \t\n{\\rtf1 a}", u"a"},
    ReadCase{"bom_and_blank_line_before_header", "\xef\xbb\xbf\n{\\rtf1 a}", u"a"}
), rowName);

// A cell ends with a line break and \row adds none. In nested_cells, \nestcell ends the line of b
// and the outer \cell around it still ends an empty one, hence a\nb\n\n. A cell under \clmrg gives
// no line when it is empty but keeps any text: in merged_empty_cells the third cell vanishes,
// where an unmerged one would leave a blank line between b and c. Merges belong to a row
// definition, so they hold until the next \trowd of the same table, and nested or header rows do
// not disturb them.
INSTANTIATE_TEST_SUITE_P(Tables, ReadsRtf, testing::Values(
    ReadCase{"cells_on_their_own_lines",
             R"({\rtf1\trowd\cellx1000\cellx2000\intbl one\cell two\cell\row after})",
             u"one\ntwo\nafter"},
    ReadCase{"empty_cell_is_an_empty_line",
             R"({\rtf1\trowd\cellx1\cellx2\intbl\cell b\cell\row})", u"\nb\n"},
    ReadCase{"nested_cells",
             R"({\rtf1\intbl a\cell\itap2 b\nestcell{\*\nesttableprops\trowd\nestrow}\itap1\cell\row})",
             u"a\nb\n\n"},
    ReadCase{"cells_inside_nesttableprops_kept",
             R"({\rtf1{\*\nesttableprops\trowd\cellx1 x\nestcell\nestrow}})", u"x\n"},
    ReadCase{"fallback_for_old_readers_skipped",
             R"({\rtf1 a{\nonesttables flat copy}b})", u"ab"},
    // A cell merged into the one before it (\clmrg) shows no cell of its own.
    ReadCase{"merged_empty_cells_add_no_line",
             R"({\rtf1\trowd\cellx1\clmgf\cellx2\clmrg\cellx3\cellx4\intbl a\cell b\cell\cell c\cell\row})",
             u"a\nb\nc\n"},
    ReadCase{"merged_cell_keeps_its_text",
             R"({\rtf1\trowd\clmgf\cellx1\clmrg\cellx2\intbl a\cell b\cell\row})", u"a\nb\n"},
    ReadCase{"merges_hold_until_the_next_trowd",
             R"({\rtf1\trowd\clmgf\cellx1\clmrg\cellx2\intbl a\cell\cell\row\intbl b\cell\cell\row)"
             R"(\trowd\cellx1\cellx2\intbl c\cell\cell\row})",
             u"a\nb\nc\n\n"},
    ReadCase{"nested_row_leaves_outer_merges",
             R"({\rtf1\trowd\cellx1\clmrg\cellx2\intbl a\cell{\*\nesttableprops\trowd\cellx5\nestrow}\cell\row})",
             u"a\n"},
    ReadCase{"header_row_leaves_body_merges",
             R"({\rtf1\trowd\cellx1\clmrg\cellx2\intbl a\cell\cell\row{\header\trowd\cellx9 h\cell\row})"
             R"(\intbl b\cell\cell\row})",
             u"a\nb\n"},
    // A section break after a table: an empty line when the section holds nothing else.
    ReadCase{"section_of_a_table_ends_with_a_line",
             R"({\rtf1\trowd\cellx1\intbl a\cell\row\sect b})", u"a\n\nb"},
    ReadCase{"section_break_after_a_table_and_paragraphs",
             R"({\rtf1 x\par\trowd\cellx1\intbl a\cell\row\sect b})", u"x\na\nb"},
    ReadCase{"table_after_a_section_break",
             R"({\rtf1 x\par\sect\trowd\cellx1\intbl a\cell\row\sect b})", u"x\na\n\nb"},
    ReadCase{"page_break_after_a_table",
             R"({\rtf1\trowd\cellx1\intbl a\cell\row\page b})", u"a\nb"},
    ReadCase{"break_in_the_paragraph_after_a_table",
             R"({\rtf1\trowd\cellx1\intbl a\cell\row b\page c})", u"a\nb\nc"}
), rowName);

// These rows decide which groups are text. An unknown word keeps its group's text, but the same
// word after \* hides the group, and \* counts only directly after the opening brace. A note
// leaves its mark, and footnotes and endnotes count apart: endnote, footnote, endnote give i, 1,
// ii. The fifth Chicago mark doubles the first, **. With \ftnrstpg the count restarts at \page and
// at a section break, but not at a \sbknone section, which stays on the page; with \ftnrestart
// only sections restart it.
INSTANTIATE_TEST_SUITE_P(Destinations, ReadsRtf, testing::Values(
    ReadCase{"header_tables_skipped",
             R"({\rtf1{\fonttbl{\f0\fswiss Arial;}}{\colortbl;\red0\green0\blue0;})"
             R"({\stylesheet{\s0 Normal;}}{\info{\title T}{\author A}}x})", u"x"},
    ReadCase{"flat_font_table", R"({\rtf1{\fonttbl\f0\fswiss Helvetica;\f1 Courier;}x})", u"x"},
    ReadCase{"picture_hex_skipped", R"({\rtf1 a{\pict\pngblip 89504e47}b})", u"ab"},
    ReadCase{"object_skipped",
             R"({\rtf1 a{\object\objemb{\*\objdata 0102}{\result{\pict 00}}}b})", u"ab"},
    ReadCase{"ignorable_unknown_skipped", R"({\rtf1 a{\*\mystery text{\b more}}b})", u"ab"},
    ReadCase{"unknown_destination_without_star_kept", R"({\rtf1 a{\mystery text}b})",
             u"atextb"},
    ReadCase{"star_not_after_brace_is_stray", R"({\rtf1{\b\*\cs7 text}})", u"text"},
    ReadCase{"star_before_text_skips_group", R"({\rtf1 a{\* b}c})", u"ac"},
    ReadCase{"unicode_in_skipped_group_stays_out",
             R"({\rtf1{\*\listtable{\leveltext\u8226 ?;}}x})", u"x"},
    ReadCase{"headers_and_footers_skipped",
             R"({\rtf1{\header h}{\footerl f}{\headerf g}body})", u"body"},
    ReadCase{"footnote_leaves_its_number",
             R"({\rtf1 a{\footnote one}b{\*\footnote two}c})", u"a1b2c"},
    ReadCase{"endnotes_numbered_apart_in_roman",
             R"({\rtf1 a{\footnote\ftnalt x}b{\footnote y}c{\footnote\ftnalt z}})",
             u"aib1cii"},
    ReadCase{"note_number_styles",
             R"({\rtf1\ftnnauc\aftnnar a{\footnote x}b{\footnote\ftnalt y}c{\footnote z}})",
             u"aAb1cB"},
    ReadCase{"chicago_note_marks",
             R"({\rtf1\ftnnchi{\footnote}{\footnote}{\footnote}{\footnote}{\footnote}})",
             u"*\u2020\u2021\u00A7**"},
    ReadCase{"note_mark_after_its_own_groups",
             R"({\rtf1 a{\super\chftn}{\footnote{\super\chftn} text {\b bold}}b})", u"a1b"},
    // Footnote numbers that start again on each page or section, where the file breaks them.
    ReadCase{"footnotes_count_on_by_default",
             R"({\rtf1 a{\footnote x}\page b{\footnote y}\sect c{\footnote z}})", u"a1\nb2\nc3"},
    ReadCase{"footnotes_restart_on_each_page_break",
             R"({\rtf1\ftnrstpg a{\footnote x}b{\footnote y}\page c{\footnote z}\sect\sectd d{\footnote w}})",
             u"a1b2\nc1\nd1"},
    ReadCase{"continuous_section_keeps_the_page",
             R"({\rtf1\ftnrstpg a{\footnote x}\sect\sectd\sbknone b{\footnote y}})", u"a1\nb2"},
    ReadCase{"footnotes_restart_on_each_section",
             R"({\rtf1\ftnrestart a{\footnote x}\page b{\footnote y}\sect\sbknone c{\footnote z}})",
             u"a1\nb2\nc1"},
    ReadCase{"endnotes_count_on_over_pages",
             R"({\rtf1\ftnrstpg a{\footnote\ftnalt x}\page b{\footnote\ftnalt y}})", u"ai\nbii"},
    ReadCase{"annotation_skipped",
             R"({\rtf1 a{\*\atnid X}{\*\annotation{\*\atnref 1} note}b})", u"ab"},
    ReadCase{"numbering_definitions_skipped",
             R"({\rtf1{\*\pnseclvl1\pnucrm{\pntxta .}}{\*\listtable{\list{\listlevel}}}a})", u"a"},
    ReadCase{"bookmarks_skipped", R"({\rtf1{\*\bkmkstart b1}a{\*\bkmkend b1}})", u"a"},
    ReadCase{"field_result_shown",
             R"({\rtf1{\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt link}} end})",
             u"link end"},
    ReadCase{"field_instruction_without_star_hidden",
             R"({\rtf1{\field{\fldinst PAGE}{\fldrslt 7}}})", u"7"},
    ReadCase{"nested_fields",
             R"({\rtf1{\field{\*\fldinst A}{\fldrslt x{\field{\*\fldinst B}{\fldrslt y}}z}}})",
             u"xyz"},
    ReadCase{"unicode_half_of_upr_shown",
             R"({\rtf1{\upr{ansi text}{\*\ud{uni \u8364?}}}})", u"uni \u20AC"},
    ReadCase{"upr_in_font_table_stays_in_it",
             R"({\rtf1{\fonttbl{\upr{\f0 A;}{\*\ud{\f0 B;}}}}x})", u"x"},
    ReadCase{"ud_cannot_reopen_a_skipped_group",
             R"({\rtf1{\info{\*\ud hidden}}x})", u"x"},
    ReadCase{"shape_text_skipped",
             R"({\rtf1 a{\shp{\*\shpinst{\shptxt box}}{\shprslt copy}}b})", u"ab"},
    ReadCase{"deep_skipped_groups", R"({\rtf1{\*\x{{{{a}}}}}b})", u"b"}
), rowName);

INSTANTIATE_TEST_SUITE_P(Unicode, ReadsRtf, testing::Values(
    ReadCase{"u_with_default_fallback", R"({\rtf1 \u8364?x})", u"\u20ACx"},
    ReadCase{"uc0_has_no_fallback", R"({\rtf1\uc0\u8364 x})", u"\u20ACx"},
    ReadCase{"uc2_skips_two_hex_bytes", R"({\rtf1\uc2\u8364\'80\'80x})", u"\u20ACx"},
    ReadCase{"uc2_skips_two_letters", R"({\rtf1\uc2\u8364 ab cd})", u"\u20AC cd"},
    ReadCase{"fallback_control_word_counts_as_one", R"({\rtf1\uc1\u8364\tab T})", u"\u20ACT"},
    ReadCase{"fallback_ends_at_group_end", R"({\rtf1{\uc3\u8364 a}b})", u"\u20ACb"},
    ReadCase{"uc_is_scoped_to_its_group", R"({\rtf1{\uc0\u8364}\u8364?x})", u"\u20AC\u20ACx"},
    ReadCase{"negative_u", R"({\rtf1\u-3913?})", u"\uF0B7"},
    ReadCase{"surrogate_pair", R"({\rtf1\u-10179?\u-8704?})", u"\U0001F600"},
    ReadCase{"surrogate_pair_unsigned", R"({\rtf1\u55357?\u56832?})", u"\U0001F600"},
    ReadCase{"lone_surrogate_kept", R"({\rtf1 a\u-10240?b})", u"a\xD800" u"b"},
    ReadCase{"u_out_of_range_keeps_fallback", R"({\rtf1\u70000?x\u-40000!})", u"?x!"},
    ReadCase{"u_parameter_overflow_keeps_fallback", R"({\rtf1\u99999999999999999999?})", u"?"},
    ReadCase{"u_without_parameter_ignored", R"({\rtf1\u x})", u"x"}
), rowName);

// A list item's number or bullet is the text of \listtext (\pntext in older files), as readers
// show it; bullets in symbol fonts are the characters those fonts show.
#define SYMBOL_FONTS R"({\fonttbl{\f1\froman\fcharset2 Symbol;}{\f2\fmodern Courier New;})" \
                     R"({\f3\fnil\fcharset2 Wingdings;}{\f4 Symbol;}{\f5\fcharset2 WINGDINGS;})" \
                     R"({\f6\fcharset2 Marlett;}})"
// Lists 1 (I., I.i, none at level 2), 2 (bullets: Symbol's, U+F0B7, "-" with nothing after
// it, an empty label) and 3 (from 0), as \ls1, \ls2, \ls3.
#define LIST_TABLE R"({\*\listtable{\list{\listlevel\levelnfc1\levelstartat3{\leveltext\'02\'00.;})" \
                   R"({\levelnumbers\'01;}}{\listlevel\levelnfc2\levelstartat1\levelfollow1)" \
                   R"({\leveltext\'03\'00.\'01;}{\levelnumbers\'01\'03;}})" \
                   R"({\listlevel\levelnfc255{\leveltext\'00;}{\levelnumbers;}}\listid7})" \
                   R"({\list{\listlevel\levelnfc23{\leveltext\'01\'b7;}{\levelnumbers;}\f1})" \
                   R"({\listlevel\levelnfc23{\leveltext\'01\u-3913 ?;}{\levelnumbers;}})" \
                   R"({\listlevel\levelnfc23\levelfollow2{\leveltext\'01-;}{\levelnumbers;}})" \
                   R"({\listlevel{\leveltext;}{\levelnumbers;}}\listid8})" \
                   R"({\list{\listlevel\levelstartat0{\leveltext\'01\'00;}{\levelnumbers\'01;}}\listid9}})" \
                   R"({\*\listoverridetable{\listoverride\listid7\ls1}{\listoverride\listid8\ls2})" \
                   R"({\listoverride\listid9\ls3}})"
// A label is taken from the file's own \listtext or \pntext unless that is blank, then from \pn,
// then from the list table through \ls and \ilvl. In list_table_gives_way_to_labels_of_the_file
// the first two items have other labels and do not advance the list, so the third still gets its
// start, III. In list_table_levels_and_formats a return to level 0 gives IV. and makes level 1
// begin again, so f is IV.i. What follows a label comes from \levelfollow: a tab by default, a
// space for 1, nothing for 2.
INSTANTIATE_TEST_SUITE_P(ListLabels, ReadsRtf, testing::Values(
    ReadCase{"word_numbers",
             R"({\rtf1{\listtext\pard\plain\f0 1.\tab}one\par{\listtext\pard\plain 2.\tab}two\par})",
             u"1.\tone\n2.\ttwo\n"},
    ReadCase{"word_bullet_levels", "{\\rtf1" SYMBOL_FONTS
             R"({\listtext\pard\plain\f1 \'b7\tab}a\par{\listtext\pard\plain\f2 o\tab}b\par)"
             R"({\listtext\pard\plain\f3 \'a7\tab}c\par})",
             u"\u2022\ta\no\tb\n\u25AA\tc\n"},
    ReadCase{"nested_numbers", R"({\rtf1{\listtext 1.\tab}a\par{\listtext a.\tab}b\par)"
             R"({\listtext i.\tab}c\par{\listtext 2.\tab}d})",
             u"1.\ta\na.\tb\ni.\tc\n2.\td"},
    ReadCase{"label_font_ends_with_the_label", "{\\rtf1" SYMBOL_FONTS
             R"(\f0{\listtext\f1 \'b7\tab}a\'b7})", u"\u2022\ta\u00B7"},
    ReadCase{"legacy_pntext", "{\\rtf1" SYMBOL_FONTS
             R"({\pntext\f0 1.\tab}{\*\pn\pnlvlbody\pndec{\pntxta .}}one\par)"
             R"({\*\pntext\f1\'b7\tab}{\*\pn\pnlvlblt\pnf1{\pntxtb\'b7}}two})",
             u"1.\tone\n\u2022\ttwo"},
    ReadCase{"wingdings_bullets", "{\\rtf1" SYMBOL_FONTS
             R"({\listtext\f3 \'d8\tab}a{\listtext\f3 \'fc\tab}b{\listtext\f3 \'76\tab}c)"
             R"({\listtext\f5 \'6c\tab}d})",
             u"\u27A2\ta\u2713\tb\u2756\tc\u25CF\td"},
    ReadCase{"symbol_named_without_charset", "{\\rtf1" SYMBOL_FONTS R"({\listtext\f4 \'b7\tab}a})",
             u"\u2022\ta"},
    // An older list's paragraph without \pntext still shows its label, made from its \pn.
    ReadCase{"legacy_numbers_without_pntext",
             R"({\rtf1{\*\pn\pnlvlbody\pndec\pnstart1{\pntxta .}}one\par)"
             R"({\*\pn\pnlvlbody\pndec\pnstart1{\pntxta .}}two})",
             u"1.\tone\n2.\ttwo"},
    ReadCase{"legacy_formats_and_restarts",
             R"({\rtf1{\*\pn\pnlvlbody\pnucrm\pnstart3{\pntxtb (}{\pntxta )}}a\par)"
             R"({\*\pn\pnlvlbody\pnucrm\pnstart3{\pntxtb (}{\pntxta )}}b\par plain\par)"
             R"({\*\pn\pnlvlbody\pnlcltr\pnstart1{\pntxta .}}c})",
             u"(III)\ta\n(IV)\tb\nplain\na.\tc"},
    ReadCase{"legacy_bullets_in_their_font", "{\\rtf1" SYMBOL_FONTS
             R"({\*\pn\pnlvlblt\pnf3{\pntxtb\'d8}}a\par{\*\pn\pnlvlblt\pnf1\pnindent360{\pntxtb\'b7}}b})",
             u"\u27A2\ta\n\u2022\tb"},
    // \uN in a label's text, between bytes, its fallback skipped; in a symbol font, its glyph.
    ReadCase{"legacy_label_text_in_unicode", "{\\rtf1" SYMBOL_FONTS
             R"({\*\pn\pnlvlblt{\pntxtb\u8226?}}a\par)"
             R"({\*\pn\pnlvlbody\pndec{\pntxtb \'a7\u8212-}{\pntxta \u8212?.}}b\par)"
             R"({\*\pn\pnlvlblt\pnf1{\pntxtb\u-3913?}}c})",
             u"\u2022\ta\n\u00A7\u20141\u2014.\tb\n\u2022\tc"},
    ReadCase{"legacy_continued_paragraph_has_no_label",
             R"({\rtf1{\*\pn\pnlvlcont\pndec}a})", u"a"},
    ReadCase{"pntext_wins_over_its_pn",
             R"({\rtf1{\pntext x\tab}{\*\pn\pnlvlbody\pndec}f\par{\*\pn\pnlvlbody\pndec}g})",
             u"x\tf\n1\tg"},
    // A \listtext of blanks alone gives way to the label its \pn makes; without one it stays.
    ReadCase{"blank_listtext_gives_way_to_pn",
             R"({\rtf1{\listtext  \tab}{\*\pn\pnlvlbody\pndec{\pntxta .}}a\par)"
             R"({\listtext}{\*\pn\pnlvlbody\pndec{\pntxta .}}b})",
             u"1.\ta\n2.\tb"},
    ReadCase{"blank_listtext_without_pn_stays",
             R"({\rtf1{\listtext  \tab}a\par{\listtext \tab}\par{\listtext  }})", u" \ta\n\t\n "},
    ReadCase{"long_blank_listtext_is_text",
             "{\\rtf1{\\listtext " + std::string(300, ' ') + "}{\\*\\pn\\pnlvlbody\\pndec}a}",
             std::u16string(300, u' ') + u"a"},
    // Word's bullet U+F0B7 in a label whose font is no symbol font is still Symbol's bullet,
    // in the label only.
    ReadCase{"private_use_bullet_in_any_label",
             R"({\rtf1{\listtext{\f0 \u61623?}\tab}a\u61623?\par{\*\pn\pnlvlblt{\pntxtb\u61623?}}b})",
             u"\u2022\ta\uF0B7\n\u2022\tb"},
    // A paragraph of a list the list table defines, without a label of its own, gets the one
    // its level gives.
    ReadCase{"list_table_levels_and_formats",
             "{\\rtf1" LIST_TABLE R"(\pard\ls1 a\par\ilvl1 b\par c\par\ilvl2 d\par\ilvl0 e\par)"
             R"(\ilvl1 f\par\pard g})",
             u"III.\ta\nIII.i b\nIII.ii c\nd\nIV.\te\nIV.i f\ng"},
    ReadCase{"list_table_bullets_in_their_font",
             "{\\rtf1" SYMBOL_FONTS LIST_TABLE R"(\pard\ls2 a\par\ilvl1 b\par)"
             R"(\ilvl2 c\par\ilvl3 d})",
             u"\u2022\ta\n\u2022\tb\n-c\nd"},
    // Each \lsN counts on its own; an empty item has its label; \ls ends with its group.
    ReadCase{"list_table_counts_by_ls_and_empty_items",
             "{\\rtf1" LIST_TABLE R"(\ls1 a\par\ls3 b\par\par\ls1 c\par{\ls3 d\par}e})",
             u"III.\ta\n0\tb\n1\t\nIV.\tc\n2\td\nV.\te"},
    ReadCase{"list_table_label_before_a_field_of_no_result",
             "{\\rtf1" LIST_TABLE R"(\ls1{\field{\*\fldinst SYMBOL 65}}\par)"
             R"({\field{\*\fldinst MACROBUTTON m Name}})"
             R"({\field{\*\fldinst PAGE}{\fldrslt 7}}})",
             u"III.\tA\nIV.\tName7"},
    ReadCase{"list_table_gives_way_to_labels_of_the_file",
             "{\\rtf1" LIST_TABLE R"(\ls1{\listtext\pard x\tab}a\par)"
             R"({\*\pn\pnlvlbody\pndec{\pntxta )}}b\par{\listtext  \tab}c\par\ls9 d})",
             u"x\ta\n1)\tb\nIII.\tc\nd"},
    ReadCase{"label_in_a_skipped_group_stays_out",
             R"({\rtf1{\*\listtable{\list{\listlevel{\leveltext\'01\u8226 ?;}}}}x})", u"x"}
), rowName);

// Text in the Symbol and Wingdings fonts is the characters they show, and so is text in a symbol
// font of an unknown name, or none, read as Symbol; fonts of symbols of their own keep their codes
// at U+F0xx, as Windows gives them.
INSTANTIATE_TEST_SUITE_P(SymbolFonts, ReadsRtf, testing::Values(
    ReadCase{"symbol_letters_and_signs", "{\\rtf1" SYMBOL_FONTS R"(\f1 a\'b4b\'d7p\'a5})",
             u"\u03B1\u00D7\u03B2\u22C5\u03C0\u221E"},
    ReadCase{"symbol_private_use_codes", "{\\rtf1" SYMBOL_FONTS R"({\f1\u-4031?\u61623?} \u61623?})",
             u"\u0391\u2022 \uF0B7"},
    ReadCase{"private_use_below_the_codes_stays", "{\\rtf1" SYMBOL_FONTS R"(\f1\u-4096?\u-4065?})",
             u"\uF000\uF01F"},
    ReadCase{"symbol_code_without_character_stays", "{\\rtf1" SYMBOL_FONTS R"(\f1 \'60\'f0})",
             u"\uF060\uF0F0"},
    ReadCase{"wingdings_without_unicode_character", "{\\rtf1" SYMBOL_FONTS R"(\f3 \'30\'fe})",
             u"\uF030\u2611"},
    ReadCase{"other_symbol_font_keeps_codes", "{\\rtf1" SYMBOL_FONTS R"(\f6 a\'41})",
             u"\uF061\uF041"},
    ReadCase{"font_table_without_names", R"({\rtf1{\fonttbl{\f1\fcharset2}}\f1 \'b7})", u"\u2022"},
    ReadCase{"unknown_symbol_font_is_symbol",
             R"({\rtf1{\fonttbl{\f1\fnil\fcharset2 Bullets;}{\f2\fcharset2 Wingdings 2;}})"
             R"(\f1 \'b7a\u61623?\f2 \'b7a\u61623?})",
             u"\u2022\u03B1\u2022\uF0B7\uF061\uF0B7"},
    ReadCase{"cpg_beats_symbol_charset", R"({\rtf1{\fonttbl{\f1\fcharset2\cpg1251 Any;}}\f1 \'c0})",
             u"\u0410"}
), rowName);

// A SYMBOL field whose result is empty gives the character it names.
INSTANTIATE_TEST_SUITE_P(SymbolFields, ReadsRtf, testing::Values(
    ReadCase{"symbol_font", R"({\rtf1 5{\field{\*\fldinst SYMBOL 215 \\f "Symbol"}{\fldrslt}}4})",
             u"5\u22C54"},
    ReadCase{"with_size_and_hex", R"({\rtf1{\field{\*\fldinst SYMBOL 0xB7 \\f "Symbol" \\s 10})"
             R"({\fldrslt\f3\fs20}}})", u"\u2022"},
    ReadCase{"unquoted_font_name", R"({\rtf1{\field{\*\fldinst SYMBOL 74 \\f Wingdings \\h}{\fldrslt}}})",
             u"\u263A"},
    ReadCase{"no_font_is_the_code_point", R"({\rtf1 5{\field{\*\fldinst SYMBOL 215}{\fldrslt}}4})",
             u"5\u00D74"},
    ReadCase{"unicode_switch", R"({\rtf1{\field{\*\fldinst SYMBOL 8364 \\u}{\fldrslt}}})", u"\u20AC"},
    ReadCase{"beyond_the_bmp", R"({\rtf1{\field{\*\fldinst symbol 128512 \\u}}})", u"\U0001F600"},
    ReadCase{"instruction_in_groups",
             R"({\rtf1{\field{\*\fldinst {\lang1 SYMBOL }{183 \\f "Symbol"}}{\fldrslt }}})",
             u"\u2022"},
    ReadCase{"result_shown_when_present",
             R"({\rtf1{\field{\*\fldinst SYMBOL 215 \\f "Symbol"}{\fldrslt x}}})", u"x"},
    ReadCase{"inside_a_field_result",
             R"({\rtf1{\field{\*\fldinst HYPERLINK "a"}{\fldrslt{\field{\*\fldinst SYMBOL 65}}b}}})",
             u"Ab"},
    ReadCase{"no_character", R"({\rtf1 a{\field{\*\fldinst SYMBOL 7}}{\field{\*\fldinst SYMBOL 55296}})"
             R"({\field{\*\fldinst SYMBOL 1114112}}{\field{\*\fldinst SYMBOL}})"
             R"({\field{\*\fldinst SYMBOL 0xF009 \\f Symbol}}b})", u"ab"},
    ReadCase{"shift_jis_not_read", R"({\rtf1{\field{\*\fldinst SYMBOL 33088 \\j}{\fldrslt}}})", u""},
    ReadCase{"other_fields_give_nothing",
             R"({\rtf1{\field{\*\fldinst PAGE}{\fldrslt}}{\field{\*\fldinst SYMBOLS 65}}})", u""},
    ReadCase{"skipped_field_gives_nothing",
             R"({\rtf1{\*\mystery{\field{\*\fldinst SYMBOL 65}}}x})", u"x"}
), rowName);

// Excerpts of files that other programs wrote, cut to what shows the case; each row names the
// program and how it was asked for the file. The text is what word processors show of them.
INSTANTIATE_TEST_SUITE_P(Producers, ReadsRtf, testing::Values(
    // highlight 3.41 --out-format=rtf --char-styles: each token a character style marked with \*
    ReadCase{"highlight_char_styles",
             R"({\rtf1\ansi \deff1{\fonttbl{\f1\fmodern\fprq1\fcharset0 Courier New;}})"
             R"({\stylesheet{{\*\cs2\additive\cf2\f1\fs20\sbasedon222\snext0 HL Default;}}})" "\n"
             R"(\pard \cbpat1{{\*\cs2\cf2{}}{\*\cs14\cf14{int}} {\*\cs2\cf2{}})"
             R"({\*\cs16\cf16{main}}{\*\cs2\cf2{}}{\*\cs11\cf11{() \{}}}\par\pard)" "\n"
             R"(\cbpat1{{\*\cs2\cf2{}}  {\*\cs13\cf13{\b return\b0 }} {\*\cs2\cf2{}})"
             R"({\*\cs4\cf4{{0}}}{\*\cs11\cf11{;}} {\*\cs5\cf5{\i // done\i0 }}}\par})" "\n",
             u"int main() {\n  return 0; // done\n"},
    // LibreOffice 7.4 --convert-to rtf of a document with a text placeholder, as its letter
    // templates have them
    ReadCase{"libreoffice_placeholder",
             R"({\rtf1\ansi\deff3{\fonttbl{\f3\froman\fprq2\fcharset0 Liberation Serif;}})"
             R"(\pard\plain \s0\f3\fs24{\loch Dear }{\field{\*\fldinst MACROBUTTON  None Recipient name}})"
             R"({\loch , hello}\par })",
             u"Dear Recipient name, hello\n"},
    // abiword 3.0 --to=rtf of an HTML page with <ol> and <ul>: the number only in \pn, the
    // \listtext a blank and a tab
    ReadCase{"abiword_numbered_list",
             "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0\\fprq2 Times New Roman;}}\n"
             "{\\listtext\\pard\\fi-431\\li720  \t}\\pard\\plain{\\ltrpar\\ql\\fi-431\\li720\\s28"
             R"({\*\abilist\abilistid1\abilistparentid0\abilistlevel1\abistartat1{\abifieldfont NULL})"
             R"({\abilistdecimal .}{\abilistdelim %L.}{\abiliststyle Numbered List}})"
             R"({\*\pn\pnql\pnstart1\pnlvlbody\pndec{\pntxtb }{\pntxta .}}\fn-431\li720\ls1\ilvl0\itap0)"
             R"({\s28\f0\fs24\lang1024{\*\listtag0}one}{\s28\f0\fs24\lang1024{\*\listtag0}\par})" "\n"
             "}{\\listtext\\pard\\fi-431\\li720  \t}\\pard\\plain{\\ltrpar\\ql\\fi-431\\li720\\s28"
             R"({\*\pn\pnql\pnstart1\pnlvlbody\pndec{\pntxtb }{\pntxta .}}\fn-431\li720\ls1\ilvl0\itap0)"
             R"({\s28\f0\fs24\lang1024{\*\listtag0}two}{\s28\f0\fs24\lang1024{\*\listtag0}\par})" "\n"
             "}{\\listtext\\pard\\fi-431\\li720\\bullet \t}\\pard\\plain{\\ltrpar\\ql\\fi-431\\li720\\s28"
             R"({\*\pn\pnql\pnstart0\pnlvlblt{\pntxtb\bullet}}\ls2\ilvl0\itap0)"
             R"({\s28\f0\fs24\lang1024{\*\listtag0}pear}{\s28\f0\fs24\lang1024{\*\listtag0}\par})" "\n"
             "}}",
             u"1.\tone\n2.\ttwo\n\u2022\tpear\n"},
    // LibreOffice 7.4 --convert-to rtf of a document whose text is in a symbol font of its own
    // name, and of one with a list whose bullet is Word's U+F0B7 in Symbol
    ReadCase{"libreoffice_symbol_font",
             R"({\rtf1\ansi\deff3{\fonttbl{\f3\froman\fprq2\fcharset0 Liberation Serif;})"
             R"({\f5\fnil\fprq0\fcharset2 Bullets;}}\pard\plain \s0\f3\fs24\ql\ltrpar{\hich\af5\loch\f5)" "\n"
             R"(\u61623\'3f}{)" "\n" R"( }{\loch)" "\n" R"(item})" "\n" R"(\par })",
             u"\u2022 item\n"},
    ReadCase{"libreoffice_word_bullets",
             R"({\rtf1\ansi\deff3{\fonttbl{\f1\froman\fprq2\fcharset2 Symbol;})"
             R"({\f3\froman\fprq2\fcharset0 Liberation Serif{\*\falt Times New Roman};}})"
             R"({\*\listtable{\list\listtemplateid1)" "\n"
             R"({\listlevel\levelnfc23\leveljc0\levelstartat1\levelfollow0{\leveltext \'01\u61623 ?;})"
             R"({\levelnumbers;}\f6\fi0\li0}\listid1}}{\*\listoverridetable{\listoverride\listid1\listoverridecount0\ls1}})"
             R"(\pard\plain \s0\f3\fs24{\listtext\pard\plain  \u61623\'3f\tab}\ilvl0\ls1 \ql{\loch)" "\n"
             R"(first}\par })",
             u" \u2022\tfirst\n"},
    // TextEdit's list table and paragraphs (cocoartf2513, as in pandoc's test/rtf/list_simple.rtf),
    // the paragraphs without \listtext, as older TextEdit files have them
    ReadCase{"textedit_list_without_listtext",
             "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2513\n"
             R"(\cocoatextscaling0\cocoaplatform0{\fonttbl\f0\fswiss\fcharset0 Helvetica;})" "\n"
             R"({\*\listtable{\list\listtemplateid1\listhybrid{\listlevel\levelnfc0\levelnfcn0\leveljc0)"
             R"(\leveljcn0\levelfollow0\levelstartat1\levelspace360\levelindent0{\*\levelmarker \{decimal\}.})"
             R"({\leveltext\leveltemplateid1\'02\'00.;}{\levelnumbers\'01;}\fi-360\li720\lin720 })"
             R"({\listlevel\levelnfc23\levelnfcn23\leveljc0\leveljcn0\levelfollow0\levelstartat1\levelspace360)"
             R"(\levelindent0{\*\levelmarker \{hyphen\}}{\leveltext\leveltemplateid2\'01\uc0\u8259 ;})"
             R"({\levelnumbers;}\fi-360\li1440\lin1440 }{\listname ;}\listid1}})" "\n"
             R"({\*\listoverridetable{\listoverride\listid1\listoverridecount0\ls1}})" "\n"
             R"(\pard\tx220\tx720\li720\fi-720\pardirnatural\partightenfactor0)" "\n"
             R"(\ls1\ilvl0)" "\n"
             R"(\f0\fs24 \cf0 one\)" "\n"
             R"(two\)" "\n"
             R"(\pard\tx940\tx1440\li1440\fi-1440\pardirnatural\partightenfactor0)" "\n"
             R"(\ls1\ilvl1\cf0 sub\)" "\n"
             R"(\pard\tx220\tx720\li720\fi-720\pardirnatural\partightenfactor0)" "\n"
             R"(\ls1\ilvl0\cf0 three\)" "\n"
             R"(\pard\pardirnatural\partightenfactor0)" "\n"
             R"(\cf0 after})",
             u"1.\tone\n2.\ttwo\n\u2043\tsub\n3.\tthree\nafter"},
    ReadCase{"formatting_words_start_text_groups",
             R"({\rtf1 {\*\cs2\cf2{Hello}} world {\*\b bold}{\*\fs30 big}{\*\foo hidden} end})",
             u"Hello world boldbig end"}
), rowName);

// A MACROBUTTON field without a result shows its display text, the instruction's words after
// the macro's name, in the font of the instruction's first character.
INSTANTIATE_TEST_SUITE_P(MacroButtonFields, ReadsRtf, testing::Values(
    ReadCase{"display_text_in_groups",
             R"({\rtf1\ansi A {\field{\*\fldinst {MACROBUTTON  NoMacro }{\b [caf\'e9 \u8364? })"
             R"({\i here]} }{\fldrslt }}B})",
             u"A [caf\u00E9 \u20AC here] B"},
    ReadCase{"display_text_in_its_font",
             R"({\rtf1\ansi{\fonttbl{\f1\fcharset238 X;}}\'e8{\field{\*\fldinst\f1 MACROBUTTON m \'e8}}})",
             u"\u00E8\u010D"},
    ReadCase{"result_wins", R"({\rtf1 C{\field{\*\fldinst MACROBUTTON x shown}{\fldrslt result}}D})",
             u"CresultD"},
    ReadCase{"nothing_to_show",
             R"({\rtf1 a{\field{\*\fldinst MACROBUTTON NoMacro }}{\field{\*\fldinst MACROBUTTON}})"
             R"({\field{\*\fldinst MACROBUTTONS x y}}{\field{\*\fldinst GOTOBUTTON x y}}b})", u"ab"},
    ReadCase{"lower_case_word", R"({\rtf1{\field{\*\fldinst macrobutton m  two  words}}})",
             u"two  words"}
), rowName);

// The font decides how a byte is read: its \cpg first, then its \fcharset, while charset 1 falls
// back to \ansicpg, and an unknown page is taken as 1252. In font_charset_switches_page, C0 is
// U+0410 in \f1 and U+00C0 in \f0, and after the group {\f1\'c1} the old font is back, so C1 is
// U+00C1. The second byte of a pair may arrive in another form: \'95 and an escaped backslash (5C)
// make U+8868. Hex CR and LF are a line break each, not one pair.
INSTANTIATE_TEST_SUITE_P(CodePages, ReadsRtf, testing::Values(
    ReadCase{"hex_default_1252", R"({\rtf1\ansi caf\'e9 \'80})", u"caf\u00E9 \u20AC"},
    ReadCase{"raw_8bit_in_code_page", "{\\rtf1\\ansi\\ansicpg1251 \xc0\xe1}", u"\u0410\u0431"},
    ReadCase{"cp1250", R"({\rtf1\ansi\ansicpg1250 \'8a\'e8})", u"\u0160\u010D"},
    ReadCase{"cp1251", R"({\rtf1\ansi\ansicpg1251 \'c0\'ff})", u"\u0410\u044F"},
    ReadCase{"cp1253", R"({\rtf1\ansi\ansicpg1253 \'c1\'e1})", u"\u0391\u03B1"},
    ReadCase{"cp1254", R"({\rtf1\ansi\ansicpg1254 \'f0\'fe})", u"\u011F\u015F"},
    ReadCase{"cp1255", R"({\rtf1\ansi\ansicpg1255 \'e0})", u"\u05D0"},
    ReadCase{"cp1256", R"({\rtf1\ansi\ansicpg1256 \'c7})", u"\u0627"},
    ReadCase{"cp1257", R"({\rtf1\ansi\ansicpg1257 \'e0})", u"\u0105"},
    ReadCase{"cp1258", R"({\rtf1\ansi\ansicpg1258 \'c3})", u"\u0102"},
    ReadCase{"cp874", R"({\rtf1\ansi\ansicpg874 \'a1})", u"\u0E01"},
    ReadCase{"cp932_pair", R"({\rtf1\ansi\ansicpg932 \'82\'a0})", u"\u3042"},
    ReadCase{"cp932_single_katakana", R"({\rtf1\ansi\ansicpg932 \'b1})", u"\uFF71"},
    ReadCase{"cp932_literal_trail_byte", R"({\rtf1\ansi\ansicpg932 \'95\\x})", u"\u8868x"},
    ReadCase{"cp932_raw_pair", "{\\rtf1\\ansi\\ansicpg932 \x82\xa0}", u"\u3042"},
    ReadCase{"cp936_pair", R"({\rtf1\ansi\ansicpg936 \'c4\'e3})", u"\u4F60"},
    ReadCase{"cp949_pair", R"({\rtf1\ansi\ansicpg949 \'b0\'a1})", u"\uAC00"},
    ReadCase{"cp950_pair", R"({\rtf1\ansi\ansicpg950 \'a4\'a4})", u"\u4E2D"},
    ReadCase{"lead_byte_cut_off_by_group", R"({\rtf1\ansi\ansicpg932 {\'82}x})",
             u"\uFFFDx"},
    ReadCase{"utf8_code_page", R"({\rtf1\ansi\ansicpg65001 \'e2\'82\'ac})", u"\u20AC"},
    ReadCase{"mac_roman", R"({\rtf1\mac \'8e})", u"\u00E9"},
    ReadCase{"mac_japanese_font_as_windows_reads_it",
             R"({\rtf1\mac{\fonttbl{\f1\fcharset78 Hira;}}\f1\'81\'60})", u"\uFF5E"},
    ReadCase{"pc_437", R"({\rtf1\pc \'82})", u"\u00E9"},
    ReadCase{"unknown_code_page_is_1252", R"({\rtf1\ansi\ansicpg0 \'e9\ansicpg77777 \'e9})",
             u"\u00E9\u00E9"},
    ReadCase{"font_charset_switches_page",
             R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fcharset0 A;}{\f1\fcharset204 B;}})"
             R"(\f1\'c0\f0\'c0{\f1\'c1}\'c1})",
             u"\u0410\u00C0\u0411\u00C1"},
    ReadCase{"font_charset_double_byte",
             R"({\rtf1\ansi{\fonttbl{\f1\fcharset128 MS Gothic;}}\f1\'94\'4e})", u"\u5E74"},
    ReadCase{"default_font_applies_from_start",
             R"({\rtf1\ansi\deff1{\fonttbl{\f0\fcharset0 A;}{\f1\fcharset238 B;}}\'e8})",
             u"\u010D"},
    ReadCase{"plain_returns_to_default_font",
             R"({\rtf1\ansi\deff0{\fonttbl{\f0\fcharset0 A;}{\f1\fcharset161 B;}}\f1\'e1\plain\'e1})",
             u"\u03B1\u00E1"},
    ReadCase{"font_cpg_beats_charset",
             R"({\rtf1\ansi{\fonttbl{\f0\fcharset0\cpg1251 A;}}\f0\'c0})", u"\u0410"},
    ReadCase{"default_charset_uses_ansicpg",
             R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset1 A;}}\f0\'c0})", u"\u0410"},
    ReadCase{"symbol_font_shows_its_characters",
             R"({\rtf1\ansi{\fonttbl{\f3\fcharset2 Symbol;}}{\f3\'b7}})", u"\u2022"},
    ReadCase{"hex_line_ends_are_line_breaks", R"({\rtf1 a\'0db\'0ac\'0d\'0ad})",
             u"a\nb\nc\n\nd"},
    ReadCase{"bad_hex_second_digit", R"({\rtf1 \'4?})", u"\x04?"},
    ReadCase{"bad_hex_no_digit", R"({\rtf1 a\'zz})", u"azz"}
), rowName);

// The N bytes after \binN and its delimiter are data, whatever they look like. In the first row
// the 4 bytes }}{{ are passed over, the next brace closes \pict and b is text again; counting
// those braces would end the document early. Without a number no bytes are taken. A count beyond
// the end of the file, as in \bin100 with two bytes left, ends the read with the text so far. As a
// fallback, the word and its data are one item, so only c is left.
INSTANTIATE_TEST_SUITE_P(BinaryData, ReadsRtf, testing::Values(
    ReadCase{"bin_bytes_are_not_rtf", R"({\rtf1 a{\pict\bin4 }}{{}b})", u"ab"},
    ReadCase{"bin_outside_picture_is_not_text", R"({\rtf1 a\bin2 xyb})", u"ab"},
    ReadCase{"bin_without_parameter", R"({\rtf1 a{\pict\bin 0a0b}b})", u"ab"},
    ReadCase{"bin_cut_off", R"({\rtf1 a\bin100 xy)", u"a", ReadStatus::UnbalancedGroups},
    ReadCase{"bin_in_fallback_counts_as_one", R"({\rtf1\u8364\bin2 abc})", u"\u20ACc"}
), rowName);

// Text before the damage is kept and only the status tells of it. A control word cut off by the
// end of the file, like \pa, adds no text, while a \'e cut short is read from its one digit as
// U+000E. After the brace that closes the document, more closing braces, blank characters and the
// byte 1A still leave the status Ok. Anything else there, such as the b in {\rtf1 a}}b, is left
// out of the text and gives UnbalancedGroups.
INSTANTIATE_TEST_SUITE_P(Damage, ReadsRtf, testing::Values(
    ReadCase{"truncated_text", R"({\rtf1 abc)", u"abc", ReadStatus::UnbalancedGroups},
    ReadCase{"truncated_in_group", R"({\rtf1 a\par{\b b)", u"a\nb", ReadStatus::UnbalancedGroups},
    ReadCase{"truncated_in_control_word", R"({\rtf1 a\pa)", u"a", ReadStatus::UnbalancedGroups},
    ReadCase{"truncated_after_backslash", "{\\rtf1 a\\", u"a", ReadStatus::UnbalancedGroups},
    ReadCase{"truncated_in_hex", R"({\rtf1 a\'e)", u"a\x0E", ReadStatus::UnbalancedGroups},
    ReadCase{"truncated_in_skipped_group", R"({\rtf1 a{\pict 0102)", u"a",
             ReadStatus::UnbalancedGroups},
    ReadCase{"missing_final_brace_after_par", "{\\rtf1 a\\par\n", u"a\n",
             ReadStatus::UnbalancedGroups},
    ReadCase{"text_after_final_brace_left_out", R"({\rtf1 a}b{c})", u"a",
             ReadStatus::UnbalancedGroups},
    ReadCase{"extra_closing_brace_ends_document", R"({\rtf1 a}}b)", u"a",
             ReadStatus::UnbalancedGroups},
    // What DOS-era programs and careless scripts leave after the end is not part of it.
    ReadCase{"dos_end_of_file_byte_after_end", "{\\rtf1 a}\x1a", u"a"},
    ReadCase{"one_extra_closing_brace", R"({\rtf1 a}})", u"a"},
    ReadCase{"braces_blank_lines_and_eof_after_end", "{\\rtf1 a}}\r\n} \r\n\x1a\x1a", u"a"},
    ReadCase{"eof_byte_then_text_after_end", "{\\rtf1 a}\x1a b", u"a",
             ReadStatus::UnbalancedGroups}
), rowName);

// Widens ASCII to UTF-16 with the low byte first, so that the letter a becomes 61 00. The input
// has to be ASCII, because each byte becomes a whole unit with a high byte of 0.
std::string utf16le(std::string_view ascii) {
    // The byte-order mark U+FEFF, low byte first. It adds 2 bytes, which the offsets expected in
    // CountsAndPlaces include.
    std::string out = "\xff\xfe";
    // Each character is appended as a string of exactly two chars built from a list, which keeps
    // the NUL; appended as a C string, the zero byte would be lost.
    for (const char c : ascii)
        out += std::string{c, '\0'};
    return out;
}

// RTF saved as Unicode text (a script's redirection, a .NET StreamWriter) is still RTF; the
// characters of a raw 8-bit byte come back as what they were read from.
INSTANTIATE_TEST_SUITE_P(UnicodeText, ReadsRtf, testing::Values(
    ReadCase{"utf16le", utf16le(R"({\rtf1\ansi caf\'e9 {\b x}\par})"), u"caf\u00E9 x\n"},
    ReadCase{"utf16be", std::string("\xfe\xff\0{\0\\\0r\0t\0f\0 \0a\0}", 18), u"a"},
    ReadCase{"utf16_after_blank_line", utf16le("\r\n{\\rtf1 a}"), u"a"},
    ReadCase{"utf16_raw_characters",
             std::string("\xff\xfe{\0\\\0r\0t\0f\0 \0\xe9\0\xac\x20\x00\x01\x3d\xd8\x00\xde}\0", 26),
             u"\u00E9\u20AC\u0100\U0001F600"},
    ReadCase{"utf16_cut_short", utf16le(R"({\rtf1 a)"), u"a", ReadStatus::UnbalancedGroups},
    ReadCase{"utf32le", std::string("\xff\xfe\0\0{\0\0\0\\\0\0\0r\0\0\0t\0\0\0f\0\0\0"
                                    " \0\0\0\xe9\0\0\0}\0\0\0", 36), u"\u00E9"},
    ReadCase{"utf16_text_that_is_not_rtf", utf16le(R"(\rtf1 a})"), u"\\rtf1 a}",
             ReadStatus::PlainText}
), rowName);

// Not RTF: plain text, its encoding told by its bytes.
INSTANTIATE_TEST_SUITE_P(PlainText, ReadsRtf, testing::Values(
    ReadCase{"empty_file", "", u"", ReadStatus::PlainText},
    ReadCase{"ascii", "abc", u"abc", ReadStatus::PlainText},
    ReadCase{"line_ends", "a\r\nb\rc\nd\r\r\ne", u"a\nb\nc\nd\n\ne", ReadStatus::PlainText},
    ReadCase{"utf8", "caf\xc3\xa9 \xf0\x9f\x98\x80", u"caf\u00E9 \U0001F600",
             ReadStatus::PlainText},
    ReadCase{"utf8_bom", "\xef\xbb\xbf" "a\xc3\xa9", u"a\u00E9", ReadStatus::PlainText},
    ReadCase{"utf8_bom_then_bad_byte", "\xef\xbb\xbf" "a\xe9", u"a\u00E9",
             ReadStatus::PlainText},
    ReadCase{"utf8_bom_only_ascii_and_bad_bytes", "\xef\xbb\xbf" "\x80" "a\xff", u"\u20ACa\u00FF",
             ReadStatus::PlainText},
    ReadCase{"windows1252_after_long_ascii", "abcdefghijklmnop\xe9", u"abcdefghijklmnop\u00E9",
             ReadStatus::PlainText},
    ReadCase{"utf8_after_long_ascii", "abcdefghijklmnop\xc3\xa9", u"abcdefghijklmnop\u00E9",
             ReadStatus::PlainText},
    ReadCase{"windows1252_when_not_utf8", "caf\xe9 \x80\x9f", u"caf\u00E9 \u20AC\u0178",
             ReadStatus::PlainText},
    // A few bytes that are not UTF-8 in a UTF-8 text: each is read as the Windows-1252
    // character it most likely was, and the rest stays UTF-8.
    ReadCase{"utf8_with_one_bad_byte", "caf\xc3\xa9 \xff\n", u"caf\u00E9 \u00FF\n",
             ReadStatus::PlainText},
    ReadCase{"utf8_with_two_windows1252_bytes", "Caf\xc3\xa9 menu\nM\xfcller and G\xf6tz paid.\n",
             u"Caf\u00E9 menu\nM\u00FCller and G\u00F6tz paid.\n", ReadStatus::PlainText},
    ReadCase{"utf8_with_more_bad_bytes_than_good", "\xc3\xa9t\xe9 \xe0 \xe8", u"\u00E9t\u00E9 \u00E0 \u00E8",
             ReadStatus::PlainText},
    ReadCase{"utf8_with_a_cut_sequence", "\xe2\x82\xac 5 \xe2\x82", u"\u20AC 5 \u00E2\u201A",
             ReadStatus::PlainText},
    ReadCase{"utf8_with_an_encoded_surrogate", "\xc3\xa9\xed\xa0\x80", u"\u00E9\u00ED\u00A0\u20AC",
             ReadStatus::PlainText},
    ReadCase{"utf8_with_unassigned_windows1252_byte", "\xc3\xa9\x81", u"\u00E9\u0081",
             ReadStatus::PlainText},
    ReadCase{"utf32le_bom", std::string("\xff\xfe\0\0" "a\0\0\0\xac\x20\0\0\r\0\0\0\n\0\0\0"
                                        "\x00\xf6\x01\x00", 24),
             u"a\u20AC\n\U0001F600", ReadStatus::PlainText},
    ReadCase{"utf32be_bom", std::string("\0\0\xfe\xff\0\0\0a\0\0\x20\xac", 12), u"a\u20AC",
             ReadStatus::PlainText},
    ReadCase{"utf32_no_character", std::string("\xff\xfe\0\0\0\xd8\0\0\0\0\x11\0" "a\0\0\0" "b\0", 18),
             u"\uFFFD\uFFFDa\uFFFD", ReadStatus::PlainText},
    ReadCase{"blank_line_before_braces_is_text", "\n{\\rt", u"\n{\\rt", ReadStatus::PlainText},
    ReadCase{"utf16le_bom", std::string("\xff\xfe" "a\0\xac\x20\r\0\n\0b\0", 12),
             u"a\u20AC\nb", ReadStatus::PlainText},
    ReadCase{"utf16be_bom", std::string("\xfe\xff\0a\x20\xac\0\r\0b", 10), u"a\u20AC\nb",
             ReadStatus::PlainText},
    ReadCase{"utf16_odd_byte_at_end", std::string("\xff\xfe" "a\0b", 5), u"a\uFFFD",
             ReadStatus::PlainText},
    ReadCase{"utf16le_surrogate_pair", std::string("\xff\xfe\x3d\xd8\x00\xde", 6),
             u"\U0001F600", ReadStatus::PlainText},
    ReadCase{"utf16le_lone_half_before_a_pair",
             std::string("\xff\xfe\x3d\xd8\x3d\xd8\x00\xde", 8), u"\xD83D\U0001F600",
             ReadStatus::PlainText},
    ReadCase{"almost_rtf", "{\\rt", u"{\\rt", ReadStatus::PlainText},
    ReadCase{"rtf_after_garbage", "/{\\rtf1 a}", u"/{\\rtf1 a}", ReadStatus::PlainText},
    ReadCase{"braces_only", "{}", u"{}", ReadStatus::PlainText}
), rowName);
// clang-format on

// What the user is told about: how many bytes did not decode, and where RTF damage starts,
// counted in the file's bytes.
TEST(ReadsDamage, CountsAndPlaces) {
    // A table inside the test rather than a suite of its own. The names go only to SCOPED_TRACE,
    // so they may hold spaces and punctuation, unlike those of ReadCase.
    struct Row {
        const char* name;
        std::string bytes;
        // Counts bytes and not places: the cut sequence E2 82 and the stray 80 together make 3. It
        // stays 0 for RTF rows and for a text read as Windows-1252 as a whole.
        std::size_t invalidBytes;
        // Counted from the start of the file as it was given, with any byte-order mark, and 0
        // where there is no RTF damage.
        std::size_t errorOffset;
    };
    // The offsets can be worked out by hand. {\rtf1 abc is 10 bytes, so its missing end is at 10;
    // a UTF-8 mark makes that 13, and UTF-16 makes it 2 + 2 * 10 = 22. In {\rtf1 a}}b the first
    // closing brace is at index 8, or 2 + 2 * 8 = 18 in UTF-16. In the last row U+0100 is one unit
    // of the file, so the brace has index 7 and lies at 2 + 2 * 7 = 16, however the reader carries
    // that character internally.
    const Row rows[] = {
        {"one bad byte", "caf\xc3\xa9 \xff\n", 1, 0},
        {"two Windows-1252 bytes in UTF-8", "Caf\xc3\xa9 menu\nM\xfcller and G\xf6tz paid.\n", 2,
         0},
        {"cut sequence and stray continuation", "\xc3\xa9\xc3\xa9 \xe2\x82 \x80", 3, 0},
        {"bad bytes after a BOM",
         "\xef\xbb\xbf"
         "a\xe9\xff",
         2, 0},
        {"windows-1252 counts nothing", "caf\xe9", 0, 0},
        {"cut RTF", "{\\rtf1 abc", 0, 10},
        {"cut RTF after a BOM", "\xef\xbb\xbf{\\rtf1 abc", 0, 13},
        {"stray brace", "{\\rtf1 a}}b", 0, 8}, // the brace that closed it
        {"cut UTF-16 RTF", utf16le("{\\rtf1 abc"), 0, 22},
        {"stray brace in UTF-16 RTF", utf16le("{\\rtf1 a}}b"), 0, 18},
        {"stray brace in UTF-16 RTF after escaped characters",
         std::string("\xff\xfe{\0\\\0r\0t\0f\0 \0\x00\x01}\0}\0b\0", 22), 0, 16},
    };
    // Every row is read at once and then as a stream, since both overloads have to report the same
    // numbers.
    for (const Row& row : rows) {
        // The checks below do not stop the loop, so the trace is what tells which row a failure
        // belongs to.
        SCOPED_TRACE(row.name);
        const richtext::ReadResult result = richtext::readDocument(row.bytes);
        EXPECT_EQ(result.invalidBytes, row.invalidBytes);
        EXPECT_EQ(result.errorOffset, row.errorOffset);
        Joined streamed;
        const richtext::ReadResult streamedResult = richtext::readDocument(row.bytes, streamed);
        // Joined asks for slices of one byte, so a count kept for a single slice would come out
        // too small here; the total has to cover the whole file.
        EXPECT_EQ(streamedResult.invalidBytes, row.invalidBytes);
        // The same holds for the place: it is measured from the start of the file and not from the
        // start of the last slice.
        EXPECT_EQ(streamedResult.errorOffset, row.errorOffset);
    }
}

// Slices of the usual size, many of them, ending wherever a token's text does: between the
// halves of a pair, in a note's mark, after a field whose result is still to come.
TEST(ReadsStreamed, LongDocumentInSlices) {
    // The space ends the word \ansi and is not text, so the first line starts with "caf".
    std::string bytes = "{\\rtf1\\ansi ";
    for (int i = 0; i < 20'000; ++i)
        bytes += "caf\\'e9 \\u-10179?\\u-8704?{\\footnote n}{\\field{\\*\\fldinst SYMBOL 65}"
                 "{\\fldrslt }} \\u-10240?x\\par\\page ";
    bytes += "}";
    // Leaves sliceBytes at the value TextSink gives it, where Joined sets 1, so this is the size a
    // caller gets who sets nothing.
    struct Slices : richtext::TextSink {
        void write(std::string_view slice) override {
            // A slice ends after a token's text, so it can run past sliceBytes by what the last
            // token added. The 64 bytes are the allowance this test makes for that; the tokens
            // here each give only a few bytes.
            EXPECT_LE(slice.size(), sliceBytes + 64);
            utf8 += slice;
            ++count;
        }
        std::string utf8;
        int count = 0;
    } streamed;
    const richtext::ReadResult result = richtext::readDocument(bytes, streamed);
    EXPECT_EQ(result.status, ReadStatus::Ok);
    // The document makes more than 300,000 bytes of text. The count shows that it really came out
    // in pieces, because a single slice at the end would also join up to the right text.
    EXPECT_GT(streamed.count, 10);
    // Compared with the read at once, as the text is far too long for a literal. What each kind of
    // token gives is fixed by the rows of ReadsRtf above.
    EXPECT_EQ(streamed.utf8, richtext::utf16ToUtf8(richtext::readDocument(bytes).text));
}

// A slice of no bytes asks for every token's text at once; one larger than any document for all
// of it at the end. Neither may cost more than the document.
TEST(ReadsStreamed, AnySliceSize) {
    // An RTF document and a plain UTF-8 text, which the reader handles in different ways. Both
    // give the same words and end in a character of four bytes, so a cut made strictly after 1 or
    // 2 bytes would fall inside it.
    const char* const documents[] = {"{\\rtf1 caf\\'e9 \\u-10179?\\u-8704?}",
                                     "caf\xc3\xa9 \xf0\x9f\x98\x80"};
    // The sizes 0, 1 and 2 are shorter than the last character, and 1 << 20 is longer than either
    // document. The two largest catch arithmetic on the size: std::size_t(-1) plus 1 is 0, and a
    // buffer reserved at that length could not be allocated and would throw.
    const std::size_t sizes[] = {0, 1, 2, 1 << 20, std::size_t(-1) / 2, std::size_t(-1)};
    for (const char* document : documents) {
        for (const std::size_t size : sizes) {
            // Both loop variables go into the trace, because a failure may concern one document at
            // one size only.
            SCOPED_TRACE(testing::Message() << document << " in slices of " << size);
            struct Slices : richtext::TextSink {
                void write(std::string_view slice) override {
                    // Throws where Joined only notes a failure: an expectation would let the read
                    // go on, while the exception leaves it at the first empty slice.
                    if (slice.empty())
                        throw std::logic_error("an empty slice"); // or it might never end
                    utf8 += slice;
                }
                std::string utf8;
            } streamed;
            // Has to be set before the read starts, since the reader takes the wanted size from
            // the sink.
            streamed.sliceBytes = size;
            // Turns the exception from write, or one from an allocation that is too large, into a
            // failed check, after which the remaining sizes are still tried.
            EXPECT_NO_THROW(richtext::readDocument(document, streamed));
            // The size may change only where the text is cut, so the joined slices are equal for
            // all six values.
            EXPECT_EQ(streamed.utf8, richtext::utf16ToUtf8(richtext::readDocument(document).text));
        }
    }
}

// NUL bytes are accepted in RTF, where they are ignored, and in text marked as UTF-16 or UTF-32,
// where they are part of the units. This input is neither, so it is refused as a whole.
TEST(ReadsPlainText, NulBytesOutsideUtf16AreAnError) {
    // The length 5 keeps the NUL and the two letters after it; without it the string would be
    // "ab", an ordinary plain text.
    const std::string bytes("ab\0cd", 5);
    const richtext::ReadResult result = richtext::readDocument(bytes);
    EXPECT_EQ(result.status, ReadStatus::NotText);
    // The index of the first NUL, after the two letters. The message below repeats the same
    // number.
    EXPECT_EQ(result.errorOffset, 2u);
    // The exact wording is fixed here, so a change to the message has to be made in both places.
    EXPECT_EQ(result.error, "not a text document (it holds NUL bytes at offset 2)");
    // Not even the two letters before the NUL are given, unlike in damaged RTF, where the text
    // before the damage is kept.
    EXPECT_TRUE(result.text.empty());
    Joined streamed;
    EXPECT_EQ(richtext::readDocument(bytes, streamed).error, result.error);
    // Nothing may reach the sink before the refusal, even with slices of one byte. The search for
    // NUL bytes therefore has to be finished before the first slice is written.
    EXPECT_TRUE(streamed.utf8.empty());
}

// Nesting is kept on the heap: a stack overflow here would crash the whole test program.
TEST(ReadsRtfDepth, HundredThousandNestedGroups) {
    // Far more levels than a function calling itself once for each group could be sure to survive
    // on an ordinary stack.
    constexpr int depth = 100'000;
    // The three letters mark the stages of the read: a stands before the nesting, x at its deepest
    // point and b after all of it is closed.
    std::string bytes = "{\\rtf1 a";
    for (int i = 0; i < depth; ++i)
        bytes += "{\\b ";
    bytes += "x";
    for (int i = 0; i < depth; ++i)
        bytes += "}";
    // The b belongs to the outermost group again. If one closing brace too many were counted, the
    // document would end before it and b would be missing.
    bytes += "b}";
    const richtext::ReadResult result = richtext::readDocument(bytes);
    EXPECT_TRUE(result.text == u"axb");
    // Shows that the count of open groups came back to zero at the final brace; one level too many
    // would give UnbalancedGroups.
    EXPECT_EQ(result.status, ReadStatus::Ok);
}

// Inside a skipped group the reader needs only the depth and no formatting, but it has to count
// that depth exactly, or it would leave the group too early and show "hidden" or too late and lose
// b.
TEST(ReadsRtfDepth, SkippedGroupDeeperThanTheSavedStatesStaysSkipped) {
    constexpr int depth = 20'000;
    // \* before an unknown word makes the whole group ignorable, together with the plain groups
    // opened inside it.
    std::string bytes = "{\\rtf1 a{\\*\\x ";
    for (int i = 0; i < depth; ++i)
        bytes += "{";
    bytes += "hidden";
    for (int i = 0; i < depth; ++i)
        bytes += "}";
    // The loop above closed only the inner groups. The first brace here closes the skipped group,
    // b is text again, and the last brace ends the document.
    bytes += "}b}";
    EXPECT_TRUE(richtext::readDocument(bytes).text == u"ab");
}

// The counterpart of the balanced case: the file ends with 100,001 groups open, the document's own
// among them.
TEST(ReadsRtfDepth, UnclosedDeepNestingGivesTextBeforeTheEnd) {
    std::string bytes = "{\\rtf1 a";
    for (int i = 0; i < 100'000; ++i)
        bytes += "{";
    // Text at the deepest level, with nothing after it. It has to come out although no closing
    // brace follows that could prompt the reader to hand it over.
    bytes += "b";
    const richtext::ReadResult result = richtext::readDocument(bytes);
    EXPECT_TRUE(result.text == u"ab");
    // However many groups are open, their number does not change the outcome: it is the same
    // status as for one missing brace.
    EXPECT_EQ(result.status, ReadStatus::UnbalancedGroups);
}

} // namespace

namespace {

// Letters repeat for four rounds (a..z, aa..zz, ...), then numbers take over, so that a file of
// many notes never makes marks that grow with their count.
TEST(ReadsRtfNotes, LetterMarksStayShortPastTheirRounds) {
    // \ftnnalc asks for footnote marks in small letters; the space after it only ends the word.
    std::string bytes = "{\\rtf1\\ftnnalc ";
    // 105 is one more than 4 * 26 = 104, so the last note is the first one past the letters. The
    // bar after each note separates the marks, which would otherwise run together in the text.
    for (int i = 0; i < 105; ++i)
        bytes += "{\\footnote x}|";
    bytes += "}";
    const std::u16string text = richtext::readDocument(bytes).text;
    EXPECT_TRUE(text.starts_with(u"a|b|c|"));
    // Notes 26, 27 and 28, where the first round passes into the second: the letter is doubled, so
    // bb follows aa and not ab. The leading bar makes sure that the z stands alone.
    EXPECT_NE(text.find(u"|z|aa|bb|"), std::u16string::npos);
    // Note 104 has the last letter mark, zzzz, and the next shows its own number 105, not a number
    // counted anew from 1.
    EXPECT_TRUE(text.ends_with(u"|zzzz|105|"));
}

} // namespace
