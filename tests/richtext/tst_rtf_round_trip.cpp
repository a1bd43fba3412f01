// Reading what the writer wrote gives back the text exactly, for hand-picked edge cases and for
// many generated texts.
#include "rtf_reader.h"
#include "rtf_writer.h"

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// Names each generated test after its row.
template <class Row> std::string rowName(const testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

using richtext::writeDocument;

// Texts built to hit the writer's and reader's edges: the pieces are the characters and sequences
// that have their own rule in RTF, mixed with random code points from every plane and C0 controls.
std::u16string randomText(std::mt19937& rng) {
    // The NUL piece is built from a count and a character: given as a plain literal it would end
    // at its own terminator and add nothing.
    static const std::u16string pieces[] = {
        u"\\",      u"{",
        u"}",       u"\n",
        u"\n\n",    u"\t",
        u" ",       u"  ",
        u"?",       u"\\par",
        u"{\\b x}", u"\r",
        u"\r\n",    std::u16string(1, u'\0'),
        u"\x1f",    u"\x7f",
        u"\u20ac",  u"\u00e9",
        u"\u00a0",  u"\U0001F600",
        u"\uffff",  u"\ufeff",
        u"0",       u"-1",
        u"'",       u";",
    };
    // Counts rounds, not units. A round can add up to six units, as the piece {\b x} does, and
    // zero rounds give the empty text.
    std::uniform_int_distribution<int> length(0, 40);
    // Eleven equally likely values weight the sources: three for pieces, three for ASCII, two for
    // the rest of the first plane, one for controls and two for pairs.
    std::uniform_int_distribution<int> kind(0, 10);
    // Both bounds of the distribution are inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<std::uint32_t> ascii(0x20, 0x7e);
    std::uniform_int_distribution<std::uint32_t> bmp(0x80, 0xfffd);
    std::uniform_int_distribution<std::uint32_t> astral(0x10000, 0x10ffff);
    std::uniform_int_distribution<std::uint32_t> control(0x00, 0x1f);
    // One value in eight adds the final line break, on top of any that the rounds have put there.
    std::uniform_int_distribution<int> ending(0, 7);
    std::u16string s;
    const int n = length(rng);
    for (int i = 0; i < n; ++i) {
        const int k = kind(rng);
        if (k < 3) {
            s += pieces[piece(rng)];
        } else if (k < 6) {
            s.push_back(static_cast<char16_t>(ascii(rng)));
        } else if (k < 8) {
            std::uint32_t c = bmp(rng);
            // Surrogates are moved down to 0xd000..0xd7ff, so this branch never makes half a pair.
            // Unpaired halves are covered by the lone_surrogates row instead.
            if (c >= 0xd800 && c <= 0xdfff)
                c -= 0x800;
            s.push_back(static_cast<char16_t>(c));
        } else if (k < 9) {
            s.push_back(static_cast<char16_t>(control(rng)));
        } else {
            // Splits the code point into a surrogate pair: 0x1F600 leaves 0xF600, whose upper bits
            // 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
            const std::uint32_t c = astral(rng) - 0x10000;
            s.push_back(static_cast<char16_t>(0xd800 + (c >> 10)));
            s.push_back(static_cast<char16_t>(0xdc00 + (c & 0x3ff)));
        }
    }
    // A lone trailing line break is the ending most easily lost or doubled.
    if (ending(rng) == 0)
        s.push_back(u'\n');
    return s;
}

// Works unit by unit, so a pair shows as two escapes, such as \x{d83d}\x{de00}, and a lone half
// stays visible in the failure message.
std::string visible(std::u16string_view s) {
    std::string out;
    for (const char16_t c : s) {
        if (c >= 0x20 && c < 0x7f) {
            out.push_back(static_cast<char>(c));
        } else {
            // The longest escape, \x{ffff}, takes eight characters and the terminator.
            char buffer[12];
            std::snprintf(buffer, sizeof buffer, "\\x{%x}", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    return out;
}

void expectRoundTrip(const std::u16string& s, const std::string& context) {
    const std::string rtf = writeDocument(s);
    const richtext::ReadResult back = richtext::readDocument(rtf);
    EXPECT_EQ(back.error, "") << context;
    // Both checks are EXPECTs, so a reported read error doesn't hide what was read. Comparing
    // inside EXPECT_TRUE leaves the printing of both texts to visible().
    EXPECT_TRUE(back.text == s) << context << "\n  text: " << visible(s)
                                << "\n  read: " << visible(back.text) << "\n  rtf:  " << rtf;
}

// The name becomes part of the generated test's name, so it must be unique in the table and hold
// only letters, digits and underscores.
struct RoundTripCase {
    const char* name;
    std::u16string text;
};

void PrintTo(const RoundTripCase& row, std::ostream* os) {
    *os << row.name;
}

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, ReadsBackExactly) {
    expectRoundTrip(GetParam().text, GetParam().name);
}

// In fallback_lookalikes, question marks and \'80 follow characters that are written with a
// fallback byte: a reader that skips one byte too many loses real text. The controls row passes
// its length, 8, because it begins with NUL. The lone_surrogates literal is split because a hex
// escape takes in every hex digit after it, and b is one.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundTrip,
    testing::Values(RoundTripCase{"empty", u""}, RoundTripCase{"only_line_break", u"\n"},
                    RoundTripCase{"lone_trailing_line_break", u"last line\n"},
                    RoundTripCase{"empty_lines", u"\n\na\n\n\nb\n\n"},
                    RoundTripCase{"leading_spaces_after_break", u"a\n   b\n\t c"},
                    RoundTripCase{"markup_lookalikes", u"\\par {\\b bold} \\u233? \\'e9 }{"},
                    RoundTripCase{"fallback_lookalikes", u"\u00e9?\u4e2d??\u20ac\\'80"},
                    RoundTripCase{"controls", std::u16string(u"\0a\r\n\r\x1b\x7f\x85", 8)},
                    RoundTripCase{"astral", u"\U0001F600\U00010000\U0010FFFF"},
                    RoundTripCase{"noncharacters_and_bom", u"\ufeff\uffff\ufffe"},
                    RoundTripCase{"lone_surrogates", u"a\xd800"
                                                     u"b\xdc00\xdc00\xd800"}),
    rowName<RoundTripCase>);

TEST(RoundTripProperty, GeneratedTexts) {
    // A fixed seed makes a failure repeatable with the same standard library. Each text depends on
    // all draws before it, so text #i is reached again by running the loop from the start.
    constexpr std::uint32_t seed = 20261218;
    std::mt19937 rng(seed);
    for (int i = 0; i < 20000; ++i) {
        const std::u16string s = randomText(rng);
        expectRoundTrip(s, "seed " + std::to_string(seed) + ", text #" + std::to_string(i));
        // A failed EXPECT in the helper doesn't leave this loop, so the test's state is asked
        // after each text.
        if (HasFailure())
            return; // one counterexample is enough to work from
    }
}

} // namespace
