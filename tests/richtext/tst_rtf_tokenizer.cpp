// The lexical layer alone: what each run of bytes is cut into, where a token starts, and that
// damaged input still ends.
#include "rtf_tokenizer.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

using richtext::rtf::Token;
using richtext::rtf::Tokenizer;
using richtext::rtf::TokenKind;

// One token as a short string: "{", "}", "\word", "\word=N", "\sym", "'hh", "text", "bin:data".
// Built by appending: GCC 12 warns falsely (-Wrestrict) on `"literal" + std::string` at -O2.
std::string describe(const Token& t) {
    switch (t.kind) {
    case TokenKind::GroupBegin:
        return "{";
    case TokenKind::GroupEnd:
        return "}";
    case TokenKind::ControlWord: {
        std::string word = std::string("\\").append(t.text);
        // Keeps a parameter of zero apart from none: \bin0 gives \bin=0, while \bin gives just
        // \bin.
        if (t.hasParam)
            word.append("=").append(std::to_string(t.param));
        return word;
    }
    case TokenKind::ControlSymbol:
        return std::string("\\").append(t.text);
    case TokenKind::HexByte: {
        char hex[8];
        // The value is printed with two lower-case digits, so \'C4 reads 'c4 and the one-digit \'4
        // reads '04.
        std::snprintf(hex, sizeof hex, "'%02x", static_cast<unsigned>(t.param));
        return hex;
    }
    case TokenKind::Text:
        // The quotes show where one run stops and the next starts, and make spaces at the edges of
        // a run visible.
        return std::string("\"").append(t.text).append("\"");
    case TokenKind::Binary:
        return std::string("bin:").append(t.text);
    case TokenKind::End:
        return "end";
    }
    // Reached only by a kind that has no case above; the mark then fails the comparison with the
    // expected row.
    return "?";
}

std::string tokens(std::string_view bytes, bool* truncated = nullptr) {
    Tokenizer tokenizer(bytes);
    std::string out;
    // The bound turns a tokenizer that never reaches End into a failed comparison instead of a
    // test that hangs.
    for (int guard = 0; guard < 1000; ++guard) {
        const Token t = tokenizer.next();
        out += describe(t);
        if (t.kind == TokenKind::End)
            break;
        out += " ";
    }
    // Asked after the loop, when the input has been read to its end, since damage may lie in the
    // last token.
    if (truncated)
        *truncated = tokenizer.truncated();
    return out;
}

TEST(RtfTokenizer, CutsBytesIntoTokens) {
    struct Row {
        const char* name;
        // A std::string, so that a row can hold a NUL byte by giving its length.
        std::string bytes;
        const char* tokens;
        bool truncated;
    };
    // Some rows worth tracing: in \bin3 {}\x the space is the delimiter, the next three bytes are
    // data although they look like markup, and x is text again. A backslash before CR LF makes one
    // symbol, with a single line feed as its text. A lone backslash at the end gives no token and
    // sets truncated; \' at the end gives a symbol and sets it too, while \'zz is a symbol in
    // input that counts as complete.
    const Row rows[] = {
        {"empty", "", "end", false},
        {"group_and_word", R"({\rtf1 a})", R"({ \rtf=1 "a" } end)", false},
        {"word_without_parameter", R"(\b\i x)", R"(\b \i "x" end)", false},
        {"one_space_is_the_delimiter", R"(\b  x)", R"(\b " x" end)", false},
        {"negative_parameter", R"(\li-360\fi-)", R"(\li=-360 \fi "-" end)", false},
        {"parameter_ends_at_non_digit", R"(\fs24x)", R"(\fs=24 "x" end)", false},
        {"parameter_saturates", R"(\u99999999999)", R"(\u=2147483647 end)", false},
        {"letters_and_digits_only", R"(\a1b)", R"(\a=1 "b" end)", false},
        {"symbols", R"(\~\-\_\*\\\{\})", R"(\~ \- \_ \* \\ \{ \} end)", false},
        {"hex_bytes", R"(\'e9\'C4x)", R"('e9 'c4 "x" end)", false},
        {"hex_with_one_digit", R"(\'4?)", R"('04 "?" end)", false},
        {"hex_without_digits", R"(\'zz)", R"(\' "zz" end)", false},
        {"raw_line_ends_dropped", "a\r\nb\nc", R"("a" "b" "c" end)", false},
        {"backslash_line_end", "\\\r\nx\\\ny", "\\\n \"x\" \\\n \"y\" end", false},
        {"eight_bit_bytes_a_run_apart", "caf\xe9\xe8s", "\"caf\" \"\xe9\xe8\" \"s\" end", false},
        {"nul_bytes_dropped", std::string("a\0b", 3), R"("a" "b" end)", false},
        {"bin_data_taken_whole", R"(\bin3 {}\x)", R"(bin:{}\ "x" end)", false},
        {"bin_zero_and_none_are_words", R"(\bin0 \bin x)", R"(\bin=0 \bin "x" end)", false},
        {"bin_cut_off", R"(\bin9 ab)", R"(bin:ab end)", true},
        {"backslash_at_end", "a\\", R"("a" end)", true},
        {"quote_at_end", "\\'", R"(\' end)", true},
    };
    for (const Row& row : rows) {
        // All rows share one test, so the trace is what names the failing row.
        SCOPED_TRACE(row.name);
        bool truncated = false;
        // This call also fills truncated, so it has to come before the check below.
        EXPECT_EQ(tokens(row.bytes, &truncated), row.tokens);
        EXPECT_EQ(truncated, row.truncated);
    }
}

TEST(RtfTokenizer, TokensKnowWhereTheyStart) {
    Tokenizer tokenizer(R"({\b x}\'41)");
    // The space after \b belongs to the control word, which covers bytes 1 to 3, so x starts at 4.
    // The last offset, 10, is that of End and equals the input's length.
    const std::size_t offsets[] = {0, 1, 4, 5, 6, 10};
    for (const std::size_t offset : offsets)
        EXPECT_EQ(tokenizer.next().offset, offset);
}

// Text runs are scanned sixteen bytes at a time: each byte that ends a run must end it at every
// place of a block.
TEST(Tokenizer, TextRunEndsAtEveryPlace) {
    // The last two are bytes with the high bit set, negative where char is signed, so a signed
    // comparison in the scan would show up here.
    const char stops[] = {'{', '}', '\\', '\r', '\n', '\0', '\x80', '\xff'};
    for (const char stop : stops) {
        // Starts at 1 because with nothing before the stop there is no text run to measure. Up to
        // 39 the stop passes through two full blocks of sixteen and into a third.
        for (std::size_t before = 1; before < 40; ++before) {
            // The stop is added as a single char, so NUL goes in as well. The letters after it
            // would lengthen the run if the stop were missed.
            const std::string bytes = std::string(before, 'x') + stop + "yz";
            Tokenizer tokens(bytes);
            const Token t = tokens.next();
            // Stops at once on another kind, whose length would say nothing about the run.
            ASSERT_EQ(t.kind, TokenKind::Text);
            EXPECT_EQ(t.text.size(), before) << "stop " << int(stop) << " after " << before;
        }
    }
}

} // namespace
