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
std::atomic<std::size_t> largestAllocation{0};
}

// Every allocation of this test goes through here, so that a test can tell what the largest was.
void* operator new(std::size_t size) {
    std::size_t seen = largestAllocation.load();
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// The compiler takes the replaced operator new for the standard one, and free for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using richtext::rtf::describeFormatting;
using richtext::rtf::scanFormatting;

struct FormattingCase {
    const char* name;
    std::string rtf;
    const char* described; // "" for none
};

void PrintTo(const FormattingCase& row, std::ostream* os) {
    *os << row.name;
}

// Names each generated test after its row.
std::string rowName(const testing::TestParamInfo<FormattingCase>& row) {
    return row.param.name;
}

class Formatting : public testing::TestWithParam<FormattingCase> {};

TEST_P(Formatting, IsFoundAndNamed) {
    EXPECT_EQ(describeFormatting(scanFormatting(GetParam().rtf)), GetParam().described);
}

const std::string header =
    R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}{\f1\froman Times;}})"
    R"({\colortbl;\red255\green0\blue0;}{\stylesheet{\s1\b\fs32 Heading 1;}})";

const std::string tableRow =
    R"(\trowd\cellx1000\cellx2000\cellx3000\pard\intbl a\cell b\cell c\cell\row )";

const std::string picture = R"({\*\shppict{\pict\pngblip\picw10\pich10 89504e470d0a}})"
                            R"({\nonshppict{\pict\wmetafile8 0100090000}})";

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
                       "italic text, underlined text, struck-out text, superscript or subscript"},
        FormattingCase{"two_fonts_two_sizes", header + R"(\f0\fs24 a\f1 b\fs20 c})",
                       "several fonts, several text sizes"},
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
                       "bold text, italic text, colours, styles"},
        FormattingCase{"the_question_of_the_example",
                       R"({\rtf1 {\b Report} )" + tableRow + R"(\pard\par )" + picture + picture +
                           "}",
                       "bold text, a table, 2 pictures"},
        FormattingCase{"damaged_input_ends", R"({\rtf1 {\b x)", "bold text"},
        FormattingCase{"stray_braces_after_the_end", R"({\rtf1 text}}}})", ""}),
    rowName);

// A field's instruction is kept only as far as it tells a hyperlink from another field, also when
// it is one long run of text (form data), which would otherwise be copied whole.
TEST(FormattingScan, KeepsLittleOfALongFieldInstruction) {
    const std::string rtf = R"({\rtf1{\field{\*\fldinst FORMTEXT {\*\datafield )" +
                            std::string(16 << 20, '0') + R"(}}{\fldrslt x}}})";
    largestAllocation = 0;
    EXPECT_EQ(describeFormatting(scanFormatting(rtf)), "a field");
    EXPECT_LT(largestAllocation.load(), std::size_t{1} << 16);
}

} // namespace
