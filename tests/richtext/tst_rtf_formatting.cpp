// What the replace question tells the user a save would lose: each kind of formatting is found,
// the tables, fonts and groups around the text are not taken for any, and this program's own
// documents have none.
#include "rtf_formatting.h"
#include "rtf_writer.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <string>

namespace {
// Holds the size in bytes of the largest single request to operator new since a test last set it
// to 0. It is atomic because the replaced operator new serves the whole test program, whichever
// thread allocates. Its constant initial value is in place before any dynamic initialisation runs,
// so strings built at program start can already pass through operator new.
std::atomic<std::size_t> largestAllocation{0};
}

// Every allocation of this test goes through here, so that a test can tell what the largest was.
void* operator new(std::size_t size) {
    // Library versions of new[] and of the nothrow forms forward to this function by default, so
    // array requests are recorded here too.
    std::size_t seen = largestAllocation.load();
    // The weak exchange can fail by chance or because another thread stored a value first; either
    // way it loads the current value into seen and the loop tests again. With seen at 100 and size
    // at 300, a thread that stores 400 in between makes the exchange fail, seen becomes 400 and
    // the loop ends, so the mark only rises here.
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
    // malloc may return null for a size of 0, which would look like a lack of memory, while
    // operator new has to give a valid pointer even then. One byte is requested instead.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    // A new expression does not test the result of this form for null, so failure has to leave as
    // an exception.
    throw std::bad_alloc();
}
// The compiler takes the replaced operator new for the standard one, and free for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    // Has to be free, the counterpart of the malloc in operator new above. A null pointer needs no
    // test, since free ignores it.
    std::free(p);
}
// The sized form, which the compiler may call when it knows the size of the object. The size is
// not needed, because free finds the block from its address alone.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using richtext::rtf::describeFormatting;
using richtext::rtf::scanFormatting;

// One row of the tables below: a document and the exact sentence the user would read about it.
// Names must be unique within a suite and hold only letters, digits and underscores, because
// GoogleTest builds the test names from them.
struct FormattingCase {
    const char* name;
    // A std::string rather than a C string, since as_utf16_text holds NUL bytes and passes its
    // length of 22, and since many rows are joined from the fragments below.
    std::string rtf;
    // Compared whole, so a row also fixes the order of the kinds, the commas and "and" between
    // them, and singular against plural, as in "a table" and "2 tables".
    const char* described; // "" for none
};

// GoogleTest finds this overload through the namespace of the type and prints a failed row by its
// name; without it, it would print the raw bytes of the struct. It has to stay in the same
// namespace as FormattingCase.
void PrintTo(const FormattingCase& row, std::ostream* os) {
    *os << row.name;
}

// Names each generated test after its row.
std::string rowName(const testing::TestParamInfo<FormattingCase>& row) {
    // The result ends the full test name, as in Cases/Formatting.IsFoundAndNamed/bold, so one row
    // can be run alone with a test filter.
    return row.param.name;
}

// Needs no set-up of its own; it ties the row type to the one test body that the suites Cases,
// MoreKinds and WhatIsRtf share. Each row runs as a separate test, so one failure does not hide
// the next.
class Formatting : public testing::TestWithParam<FormattingCase> {};

// Scan and description are checked together through the final sentence, so a wrong result can come
// from either step: a kind that was not found, or one found and worded differently.
TEST_P(Formatting, IsFoundAndNamed) {
    EXPECT_EQ(describeFormatting(scanFormatting(GetParam().rtf)), GetParam().described);
}

// The group opened by {\rtf1 is left open here, so a row that adds this has to close it. The
// tables hold a second font, a colour and a style with bold and its own size, none of which may be
// reported until the text uses them: the row tables_of_fonts_colours_styles_alone expects nothing.
const std::string header =
    R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}{\f1\froman Times;}})"
    R"({\colortbl;\red255\green0\blue0;}{\stylesheet{\s1\b\fs32 Heading 1;}})";

// One complete row of three cells. Copies that follow each other directly count as one table,
// while a paragraph between two copies makes "2 tables". The final space ends the word \row, so
// whatever a case appends cannot run into it.
const std::string tableRow =
    R"(\trowd\cellx1000\cellx2000\cellx3000\pard\intbl a\cell b\cell c\cell\row )";

// One picture saved in two forms, \shppict for newer readers and \nonshppict for older ones. It
// has to count once, so two copies of this string give "2 pictures" and not 4.
const std::string picture = R"({\*\shppict{\pict\pngblip\picw10\pich10 89504e470d0a}})"
                            R"({\nonshppict{\pict\wmetafile8 0100090000}})";

// Besides the kinds themselves, these rows fix where formatting does not count. Bold in a header
// and superscript in a footnote are covered by "2 footnotes, headers and footers" and not listed
// again; the font and size inside a field's instruction are not reported; an unknown \* group is
// passed over with its bold, whereas \*\cs13 is formatting of text. Words that only switch
// something off, such as \b0, give nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, Formatting,
    testing::Values(
        FormattingCase{"what_this_program_writes",
                       richtext::writeDocument(u"caf\u00e9 {x} \\ \u20ac\U0001F600\n\tnext\n"), ""},
        FormattingCase{"this_programs_header_with_generator",
                       R"({\rtf1\ansi\ansicpg1252\deff0\uc1{\fonttbl{\f0\fnil\fcharset0 Arial;}})"
                       R"({\*\generator NiMo 1.0;}\pard\plain\f0 text\par})",
                       ""},
        FormattingCase{"plain_text_file", "a {\\b plain} text file", ""},
        FormattingCase{"tables_of_fonts_colours_styles_alone",
                       header + R"(\pard\plain\f0\fs24 one font, one size\par})", ""},
        FormattingCase{"bold", R"({\rtf1 a {\b bold} word})", "bold text"},
        FormattingCase{"bold_turned_off_only", R"({\rtf1\b0 a\b0\i0\ul0\ulnone  b})", ""},
        FormattingCase{"character_kinds", R"({\rtf1{\i a}{\uldb b}{\strike c}{\super 2}})",
                       "italic, underlined and struck-out text, superscript or subscript"},
        FormattingCase{"two_fonts_two_sizes", header + R"(\f0\fs24 a\f1 b\fs20 c})",
                       "fonts and sizes"},
        FormattingCase{"colour_style_layout", header + R"(\pard\s1\qc\cf1 Title\par})",
                       "colours, styles, paragraph layout"},
        FormattingCase{"a_3x3_table",
                       R"({\rtf1 )" + tableRow + tableRow + tableRow + R"(\pard after\par})",
                       "a table"},
        FormattingCase{"two_tables",
                       R"({\rtf1 )" + tableRow + R"(\pard between\par )" + tableRow + "}",
                       "2 tables"},
        FormattingCase{"pictures_each_counted_once", R"({\rtf1 )" + picture + picture + "}",
                       "2 pictures"},
        FormattingCase{"footnotes_headers_footers",
                       R"({\rtf1{\header\pard\b head\par}{\footer\pard foot\par})"
                       R"(text{\footnote\pard\plain{\super\chftn} one}{\footnote two}})",
                       "2 footnotes, headers and footers"},
        FormattingCase{"fields_and_hyperlinks",
                       R"({\rtf1{\field{\*\fldinst { PAGE }}{\fldrslt 1}})"
                       R"({\field{\*\fldinst {\rtlch\f1\fs40  HYPERLINK "https://example.org" }})"
                       R"({\fldrslt link}}})",
                       "a field, a hyperlink"},
        FormattingCase{"lists", R"({\rtf1{\listtext 1.\tab}\ls1\ilvl0 item\par})", "lists"},
        FormattingCase{"comment", R"({\rtf1 text{\*\annotation\pard note}})", "a comment"},
        FormattingCase{"page_break", R"({\rtf1 one\page two})", "page breaks"},
        FormattingCase{"unknown_ignorable_group", R"({\rtf1{\*\mystery{\b x}\cf3} text})", ""},
        // as highlight --char-styles writes each token: the group is text, its formatting too
        FormattingCase{"character_style_marked_ignorable",
                       R"({\rtf1{\*\cs13\cf13{\b return\b0 }} {\*\cs5\cf5{\i // done\i0 }}})",
                       "bold and italic text, colours, styles"},
        FormattingCase{"the_question_of_the_example",
                       R"({\rtf1 {\b Report} )" + tableRow + R"(\pard\par )" + picture + picture +
                           "}",
                       "bold text, a table, 2 pictures"},
        FormattingCase{"damaged_input_ends", R"({\rtf1 {\b x)", "bold text"},
        FormattingCase{"stray_braces_after_the_end", R"({\rtf1 text}}}})", ""}),
    rowName);

// Each further kind a save drops, with the forms that look like it and drop nothing.
INSTANTIATE_TEST_SUITE_P(
    MoreKinds, Formatting,
    testing::Values(
        FormattingCase{"hidden_text", R"({\rtf1 shown{\v hidden}})", "hidden text"},
        FormattingCase{"hidden_turned_off_only", R"({\rtf1\v0 shown})", ""},
        FormattingCase{"hidden_characters_beyond_ascii", R"({\rtf1 a\v\u1234?\v0  b})",
                       "hidden text"},
        FormattingCase{"hidden_until_the_group_ends", R"({\rtf1 {\v }shown\v\plain  shown})", ""},
        FormattingCase{"only_a_fields_code_hidden",
                       R"({\rtf1 a{\v{\field{\*\fldinst XE "entry"}{\fldrslt }}} b})",
                       "an index entry"},
        FormattingCase{"tracked_deletion_and_insertion",
                       R"({\rtf1{\deleted\revauth1\revdttm1 old}{\revised\revauth1 new}})",
                       "tracked changes"},
        FormattingCase{"tracked_formatting_change", R"({\rtf1\pard{\*\oldpprops\pard\ql}text\par})",
                       "tracked changes"},
        FormattingCase{"caps", R"({\rtf1{\caps a}{\scaps b}})", "all caps and small caps"},
        FormattingCase{"small_caps", R"({\rtf1{\scaps b}})", "small caps"},
        FormattingCase{"outline_shadow_emboss", R"({\rtf1{\b a}{\outl b}{\shad c}{\impr d}})",
                       "bold, outlined, shadowed and embossed text"},
        FormattingCase{"character_spacing", R"({\rtf1{\expndtw20\expnd4 a}{\charscalex80 b}})",
                       "character spacing"},
        FormattingCase{"character_spacing_as_it_would_be",
                       R"({\rtf1\expnd0\expndtw0\charscalex100 a})", ""},
        FormattingCase{"one_other_font_throughout",
                       R"({\rtf1\deff0{\fonttbl{\f0\froman\fcharset0 Times New Roman;}}\f0 a})",
                       "fonts"},
        FormattingCase{
            "other_default_font_never_named_again",
            R"({\rtf1\deff1{\fonttbl{\f0 Arial;}{\f1{\*\panose 0}Calibri{\*\falt x};}}a})",
            "fonts"},
        FormattingCase{"this_programs_font_in_a_brace_less_table",
                       R"({\rtf1{\fonttbl\f0\fnil ARIAL;}\f0 a})", ""},
        FormattingCase{"font_the_table_does_not_name", R"({\rtf1{\fonttbl{\f0 Arial;}}\f7 a})", ""},
        FormattingCase{"one_other_size_throughout", R"({\rtf1\fs20 small text})", "text sizes"},
        FormattingCase{"twelve_points_throughout", R"({\rtf1\fs24 text})", ""},
        FormattingCase{"columns", R"({\rtf1\sectd\cols2\colsx720 a\column b})",
                       "page layout (columns)"},
        FormattingCase{"one_column", R"({\rtf1\sectd\cols1 a})", ""},
        FormattingCase{"tab_stops", R"({\rtf1\pard\tqr\tx9000 a\tab 1\par})", "tab stops"},
        FormattingCase{"paragraph_and_page_borders",
                       R"({\rtf1\pgbrdrt\brdrs\pard\brdrb\brdrs\brdrw10\brsp20 a\par})", "borders"},
        FormattingCase{"border_side_without_a_line", R"({\rtf1\pard\brdrt\brdrnone\brdrw0 a\par})",
                       ""},
        FormattingCase{"a_tables_own_borders",
                       R"({\rtf1\trowd\trbrdrt\brdrs\clbrdrt\brdrs\brdrw10\cellx1000)"
                       R"(\pard\intbl a\cell\row\pard b\par})",
                       "a table"},
        FormattingCase{
            "page_size_and_margins_of_a4",
            R"({\rtf1\paperw11906\paperh16838\margl1134\margr1134\margt1134\margb1134 a})",
            "page layout (page size and margins)"},
        FormattingCase{"page_as_rtf_assumes_it",
                       R"({\rtf1\paperw12240\paperh15840\margl1800\margr1800\margt1440\margb1440)"
                       R"(\gutter0\sectd\pgwsxn12240\marglsxn1800 a})",
                       ""},
        FormattingCase{"landscape_and_line_numbers",
                       R"({\rtf1\landscape\sectd\linemod1\linex360 a})",
                       "page layout (page size and line numbers)"},
        FormattingCase{"line_numbers_off", R"({\rtf1\sectd\linemod0 a})", ""},
        FormattingCase{"right_to_left_paragraph",
                       R"({\rtf1\pard\rtlpar\rtlch \u1513?\u1500?\u1493?\u1501?\par})",
                       "right-to-left paragraphs"},
        FormattingCase{"right_to_left_run_properties_alone",
                       R"({\rtf1\pard\ltrpar{\rtlch\fcs1\af0\ltrch\fcs0 a}\par})", ""},
        FormattingCase{"bookmarks",
                       R"({\rtf1{\*\bkmkstart intro}a{\*\bkmkend intro})"
                       R"({\*\bkmkstart sum}b{\*\bkmkend sum}})",
                       "2 bookmarks"},
        FormattingCase{"bookmarks_a_word_processor_hides",
                       R"({\rtf1{\*\bkmkstart _GoBack}{\*\bkmkend _GoBack}{\*\bkmkstart _Toc1}a})",
                       ""},
        FormattingCase{
            "index_and_contents_entries",
            R"({\rtf1 a{\xe {\v entry}}b{\field{\*\fldinst {\v  XE "other" }}{\fldrslt }})"
            R"({\tc {\v heading}}})",
            "2 index entries, a table of contents entry"},
        FormattingCase{"document_properties",
                       R"({\rtf1{\info{\title Report}{\author Ann}{\creatim\yr2024\mo1}}a})",
                       "document properties"},
        FormattingCase{"a_property_in_unicode", R"({\rtf1{\info{\*\company \u12354?}}a})",
                       "document properties"},
        FormattingCase{"custom_properties",
                       R"({\rtf1{\*\userprops {\propname Client}\proptype30{\staticval Acme}}a})",
                       "document properties"},
        FormattingCase{"information_a_program_keeps_itself",
                       R"({\rtf1{\info{\title}{\operator Ann}{\creatim\yr2024}{\nofwords3})"
                       R"({\*\company }}a})",
                       ""}),
    rowName);

// The file that Open reads as RTF is the file scanned: after a BOM or a blank line too, and as
// UTF-16 text; what Open reads as plain text has no formatting, whatever it holds.
INSTANTIATE_TEST_SUITE_P(
    WhatIsRtf, Formatting,
    testing::Values(FormattingCase{"after_a_bom", "\xef\xbb\xbf{\\rtf1 {\\b a}}", "bold text"},
                    FormattingCase{"after_a_blank_line", "\r\n\r\n {\\rtf1 {\\b a}}", "bold text"},
                    FormattingCase{
                        "as_utf16_text",
                        std::string("\xff\xfe{\0\\\0r\0t\0f\0{\0\\\0b\0 \0a\0}\0}\0", 22),
                        "bold text"},
                    FormattingCase{"after_other_text", "notes: {\\rtf1 {\\b a}}", ""}),
    rowName);

// A field's instruction is kept only as far as it tells a hyperlink from another field, also when
// it is one long run of text (form data), which would otherwise be copied whole.
TEST(FormattingScan, KeepsLittleOfALongFieldInstruction) {
    // The instruction starts with FORMTEXT and then carries 16 << 20 = 16,777,216 zeros in one
    // run. The tail closes \datafield and \fldinst, adds a result and closes the field and the
    // document.
    const std::string rtf = R"({\rtf1{\field{\*\fldinst FORMTEXT {\*\datafield )" +
                            std::string(16 << 20, '0') + R"(}}{\fldrslt x}}})";
    // Reset only after the document is built, because its own buffer of more than 16 million bytes
    // would otherwise be the largest allocation and the check below would fail.
    largestAllocation = 0;
    // FORMTEXT is not HYPERLINK, so the field is counted as a plain one although its instruction
    // is not kept whole.
    EXPECT_EQ(describeFormatting(scanFormatting(rtf)), "a field");
    // The limit is 65,536 bytes, 1/256 of the instruction, which leaves room for small working
    // buffers. A copy of the instruction, or of the whole document, in a single block would go far
    // beyond it.
    EXPECT_LT(largestAllocation.load(), std::size_t{1} << 16);
}

} // namespace
