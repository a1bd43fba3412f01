// The exact bytes the writer produces for small texts.
#include "rtf_writer.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace {

// Names each generated test after its row.
template <class Row> std::string rowName(const testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

using richtext::writeDocument;

// The version comes from the build, as the writer's does.
constexpr std::string_view header =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"
    "{\\*\\generator NiMo " NIMO_VERSION ";}\n\\pard\\plain\\f0";

struct WriterCase {
    const char* name;
    std::u16string text;
    std::string body; // what follows the header's \f0, up to the closing brace
};

void PrintTo(const WriterCase& row, std::ostream* os) {
    *os << row.name;
}

class WriterBytes : public testing::TestWithParam<WriterCase> {};

TEST_P(WriterBytes, WritesExactly) {
    const WriterCase& c = GetParam();
    EXPECT_EQ(writeDocument(c.text), std::string(header) + c.body + "}");
}

// Each row is one lexical situation: what follows a control word, each kind of escape, and each
// kind of character outside ASCII.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriterBytes,
    testing::Values(
        WriterCase{"empty", u"", ""}, WriterCase{"ascii", u"Hello, world!", " Hello, world!"},
        WriterCase{"escape_first_needs_no_delimiter", u"{a}", "\\{a\\}"},
        WriterCase{"specials_escaped", u"a\\b{c}d", " a\\\\b\\{c\\}d"},
        WriterCase{"line_break_is_par", u"one\ntwo", " one\\par\ntwo"},
        WriterCase{"trailing_line_break", u"a\n", " a\\par\n"},
        WriterCase{"only_line_breaks", u"\n\n", "\\par\n\\par\n"},
        WriterCase{"space_after_par_is_text", u"a\n b", " a\\par\n b"},
        WriterCase{"tab_then_letter_needs_delimiter", u"a\tb", " a\\tab b"},
        WriterCase{"tab_then_space_keeps_both", u"\t x", "\\tab  x"},
        WriterCase{"tab_then_digit", u"\t1", "\\tab 1"},
        WriterCase{"tab_then_escape_needs_no_space", u"\t{\t", "\\tab\\{\\tab"},
        WriterCase{"latin1_hex_fallback", u"caf\u00e9s", " caf\\u233\\'e9s"},
        WriterCase{"latin1_edges", u"\u00a0\u00ff", "\\u160\\'a0\\u255\\'ff"},
        WriterCase{"euro_uses_0x80", u"\u20ac5", "\\u8364\\'805"},
        WriterCase{"windows1252_punctuation", u"\u201cx\u201d\u2014\u0178",
                   "\\u8220\\'93x\\u8221\\'94\\u8212\\'97\\u376\\'9f"},
        WriterCase{"c1_control_has_no_byte", u"\u0081\u009d", "\\u129\\'3f\\u157\\'3f"},
        WriterCase{"cjk_question_mark", u"\u4e2d\u6587?", "\\u20013\\'3f\\u25991\\'3f?"},
        WriterCase{"signed_16_bit_boundary", u"\u7fff\u8000\ufffd",
                   "\\u32767\\'3f\\u-32768\\'3f\\u-3\\'3f"},
        WriterCase{"emoji_surrogate_pair", u"\U0001F600!", "\\u-10179\\'3f\\u-8704\\'3f!"},
        WriterCase{"control_characters", std::u16string(u"\0\r\x1f\x7f", 4),
                   "\\u0\\'3f\\u13\\'3f\\u31\\'3f\\u127\\'3f"},
        WriterCase{"lone_surrogate_kept", u"a\xd800z", " a\\u-10240\\'3fz"}),
    rowName<WriterCase>);

// Long runs of plain text are copied eight characters at a time: each character that is not
// written as itself must still be caught at every place of such a block, and the ones that are
// (the edges of printable ASCII) must not be.
TEST(WriterBytes, EveryPlaceInALongRun) {
    struct Char {
        char16_t c;
        std::string written; // before a letter
    };
    const Char chars[] = {
        {u'\\', "\\\\"},
        {u'{', "\\{"},
        {u'}', "\\}"},
        {u'\n', "\\par\n"},
        {u'\t', "\\tab "},
        {u'\x1f', "\\u31\\'3f"},
        {u'\x7f', "\\u127\\'3f"},
        {u'\x80', "\\u128\\'3f"},
        {u'\u00e9', "\\u233\\'e9"},
        {u'\u8000', "\\u-32768\\'3f"},
        {u'\uffff', "\\u-1\\'3f"},
        {u' ', " "},
        {u'~', "~"},
    };
    for (const Char& ch : chars) {
        for (std::size_t before = 0; before < 17; ++before) {
            const std::size_t after = 20 - before;
            const std::u16string text =
                std::u16string(before, u'x') + ch.c + std::u16string(after, u'y');
            const std::string body =
                std::string(before, 'x') + ch.written + std::string(after, 'y');
            // The header ends in a control word: literal text after it needs its delimiter.
            const std::string delimiter = body.front() == '\\' ? "" : " ";
            EXPECT_EQ(writeDocument(text), std::string(header) + delimiter + body + "}")
                << "character " << int(ch.c) << " after " << before;
        }
    }
}

// Characters outside ASCII are written from a table made for each block of 256 of them: every
// unit of the blocks that hold no Windows-1252 character, the surrogates included, comes out as
// its own number.
TEST(WriterBytes, EveryUnitWithoutAByte) {
    std::u16string text;
    std::string body;
    for (std::uint32_t c = 0x300; c <= 0xFFFF; ++c) {
        if (c >= 0x2000 && c < 0x2200)
            continue; // quotes, dashes, the euro and the trade mark have bytes of their own
        text += static_cast<char16_t>(c);
        body += "\\u" + std::to_string(static_cast<std::int16_t>(c)) + "\\'3f";
    }
    const std::string written = writeDocument(text);
    const std::string expected = std::string(header) + body + "}";
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(written.begin(), written.end(), expected.begin(), expected.end()).first -
        written.begin());
    EXPECT_EQ(written.substr(at, 24), expected.substr(at, 24)) << "at byte " << at;
    EXPECT_EQ(written.size(), expected.size());
}

// A save writes the document as it is made, in pieces: together they are the same bytes, wherever
// a piece ends (inside a long run, between a control word and the text after it, in markup).
TEST(WriterBytes, PiecesMakeTheSameBytes) {
    std::u16string mixed;
    for (int i = 0; i < 300; ++i)
        mixed += u"plain words \t{x} caf\u00e9\nline \u4e2d\U0001F600 ";
    const std::u16string texts[] = {
        u"",
        mixed,
        std::u16string(5000, u'a'),  // one run longer than a piece
        std::u16string(3000, u'\n'), // markup only
        std::u16string(3000, u'\t') + u"x",
    };
    for (const std::u16string& text : texts) {
        const std::string whole = writeDocument(text);
        for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{64}, std::size_t{100},
                                            std::size_t{4096}, std::size_t{1} << 20}) {
            std::string joined;
            std::size_t largest = 0;
            writeDocument(
                text,
                [&](std::string_view piece) {
                    joined.append(piece);
                    largest = std::max(largest, piece.size());
                },
                pieceSize);
            EXPECT_EQ(joined, whole) << text.size() << " characters in pieces of " << pieceSize;
            EXPECT_LE(largest, 2 * std::max<std::size_t>(pieceSize, 64) + 64) << pieceSize;
        }
    }
}

// A text kept in blocks is written a run at a time: wherever a run ends (between the halves of a
// surrogate pair, after a control word that the next run's text must be parted from, inside an
// escape), the bytes are those of the whole.
TEST(WriterBytes, RunsMakeTheSameBytes) {
    const std::u16string text = u"ab\t\U0001F600{c}\\\n\u00e9\tx \u4e2dz";
    const std::string whole = writeDocument(text);
    for (std::size_t first = 0; first <= text.size(); ++first)
        for (std::size_t second = first; second <= text.size(); ++second) {
            std::string joined;
            writeDocument(
                [&](const std::function<void(std::u16string_view)>& run) {
                    const std::u16string_view all(text);
                    run(all.substr(0, first));
                    run(all.substr(first, second - first));
                    run(all.substr(second));
                },
                [&](std::string_view piece) { joined.append(piece); });
            EXPECT_EQ(joined, whole) << "runs end at " << first << " and " << second;
        }
}

} // namespace
