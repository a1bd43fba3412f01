// UTF-8 <-> UTF-16: well-formed text converts exactly, ill-formed input becomes U+FFFD per
// maximal subpart, so the text around damage survives.
#include "utf.h"

#include <gtest/gtest.h>

namespace {

// Names each generated test after its row.
template <class Row> std::string rowName(const testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

struct DecodeCase {
    const char* name;
    // Bytes and text carry their own length, which lets the ascii_and_nul row hold a NUL in the
    // middle.
    std::string bytes;
    std::u16string text;
};

void PrintTo(const DecodeCase& row, std::ostream* os) {
    *os << row.name;
}

class Utf8Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decode, Decodes) {
    // A failure prints neither text, so the row's name in the test name is the guide to what
    // broke.
    EXPECT_TRUE(richtext::utf8ToUtf16(GetParam().bytes) == GetParam().text);
}

// The number of U+FFFD follows from how far a sequence could still be valid. E2 82 is a good start
// of three bytes, so the two become one mark and z survives. After E0 the next byte must be A0 to
// BF, so E0 80 AF breaks at once and each byte gets its own mark. ED A0 (a surrogate) and F4 90
// (above U+10FFFF) break the same way, and C0 can't start a sequence at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decode,
    testing::Values(DecodeCase{"empty", "", u""},
                    DecodeCase{"ascii_and_nul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
                    DecodeCase{"two_three_four_bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                               u"\u00e9\u20ac\U0001F600"},
                    DecodeCase{"largest", "\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
                    DecodeCase{"stray_continuation", "a\x80z", u"a\ufffdz"},
                    DecodeCase{"truncated_sequence_is_one", "a\xe2\x82z", u"a\ufffdz"},
                    DecodeCase{"truncated_at_end", "a\xf0\x9f\x98", u"a\ufffd"},
                    DecodeCase{"overlong_two_bytes", "\xc0\xaf", u"\ufffd\ufffd"},
                    DecodeCase{"overlong_three_bytes", "\xe0\x80\xaf", u"\ufffd\ufffd\ufffd"},
                    DecodeCase{"encoded_surrogate", "\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},
                    DecodeCase{"above_unicode", "\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
                    DecodeCase{"invalid_lead_bytes", "\xf5\xff\xfe", u"\ufffd\ufffd\ufffd"},
                    DecodeCase{"windows1252_is_not_utf8", "caf\xe9!", u"caf\ufffd!"}),
    rowName<DecodeCase>);

// Used both by the parameterized test and, as a plain table, by the long-run test below.
struct EncodeCase {
    const char* name;
    std::u16string text;
    std::string bytes;
};

void PrintTo(const EncodeCase& row, std::ostream* os) {
    *os << row.name;
}

class Utf8Encode : public testing::TestWithParam<EncodeCase> {};

TEST_P(Utf8Encode, Encodes) {
    EXPECT_EQ(richtext::utf16ToUtf8(GetParam().text), GetParam().bytes);
}

// The each_length row takes U+0800 and U+FFFF, the first and last characters of three bytes, and
// U+10FFFF, the last of four. UTF-8 has no form for half a pair, so each lone half becomes EF BF
// BD, which is U+FFFD; two halves in the wrong order give two of them.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Encode,
    testing::Values(EncodeCase{"empty", u"", ""},
                    EncodeCase{"each_length", u"a\u00e9\u0800\uffff\U0001F600\U0010FFFF",
                               "a\xc3\xa9\xe0\xa0\x80\xef\xbf\xbf\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
                    EncodeCase{"lone_high_surrogate", u"a\xd83d", "a\xef\xbf\xbd"},
                    EncodeCase{"lone_low_surrogate", u"\xde00z", "\xef\xbf\xbdz"},
                    EncodeCase{"pair_in_wrong_order", u"\xde00\xd83d", "\xef\xbf\xbd\xef\xbf\xbd"}),
    rowName<EncodeCase>);

// ASCII is copied a block at a time: a character that is not ASCII must be caught at every place
// of a block, and a lone surrogate or a pair at the end of the text too.
TEST(Utf8Encode, EveryPlaceInALongRun) {
    // The first two rows sit on either side of the ASCII limit: 0x7F is still copied as one byte,
    // 0x80 is the first to need two.
    const EncodeCase chars[] = {
        {"del", u"\x7f", "\x7f"},
        {"two_bytes", u"\u0080", "\xc2\x80"},
        {"three_bytes", u"\u4e2d", "\xe4\xb8\xad"},
        {"pair", u"\U0001F600", "\xf0\x9f\x98\x80"},
        {"lone_high", u"\xd83d", "\xef\xbf\xbd"},
        {"lone_low", u"\xde00", "\xef\xbf\xbd"},
    };
    for (const EncodeCase& ch : chars) {
        for (std::size_t before = 0; before < 20; ++before) {
            // With nothing after it, a high surrogate is the last unit and there is no next one to
            // look at. With 1 or 9 letters after it, the next unit exists but is no low half, so
            // it must be kept as text.
            for (const std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{9}}) {
                const std::u16string text =
                    std::u16string(before, u'a') + ch.text + std::u16string(after, u'b');
                // The runs on both sides are compared as well, so a unit lost or doubled when
                // copying resumes after the character also fails.
                EXPECT_EQ(richtext::utf16ToUtf8(text),
                          std::string(before, 'a') + ch.bytes + std::string(after, 'b'))
                    << ch.name << " after " << before << ", before " << after;
            }
        }
    }
}

} // namespace
