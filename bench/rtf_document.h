// A generated RTF document of a chosen size, the same on every run: paragraphs of ASCII words
// mixed with \'hh bytes and \uN characters (with their fallbacks, and groups that set \ucN), many
// of them inside formatting groups, as word processors write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bench {

inline std::string makeRtfDocument(std::size_t targetBytes) {
    static constexpr std::string_view words[] = {
        "the ",     "document ", "buffer ", "reads ", "and ",   "writes ",  "rich ",
        "text ",    "format ",   "with ",   "plain ", "words ", "between ", "groups, ",
        "numbers ", "1234 ",     "of ",     "a ",     "line. ", "Another ", "sentence ",
    };
    static constexpr std::string_view marked[] = {
        "{\\b bold words} ",
        "{\\i\\f1 italic in Arial} ",
        "{\\cf2\\ul red underlined} ",
        "caf\\'e9 ",
        "na\\'efve ",
        "\\'93quoted\\'94 ",
        "\\u8364\\'80 ",
        "{\\b \\u20013?\\u25991?} ",
        "\\u1055?\\u1088?\\u1080? ",
        "\\u-10179?\\u-8704? ",
        "\\tab ",
        "{\\fs28 larger {\\b and bold}} ",
        "{\\uc2\\u1071\\'df\\'ff\\u1046\\'c6\\'ff two-byte fallbacks} ",
        "{\\uc0\\u8364\\u8482 no fallbacks} ",
    };
    std::string out =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1"
        "{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f1\\fswiss\\fcharset0 Arial;}}\n"
        "{\\colortbl;\\red0\\green0\\blue0;\\red200\\green0\\blue0;}\n"
        "\\pard\\plain\\f0\\fs24 ";
    out.reserve(targetBytes + 256);
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    const auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::size_t>(state >> 33);
    };
    std::size_t inParagraph = 0;
    while (out.size() < targetBytes) {
        if (next() % 4 == 0)
            out += marked[next() % std::size(marked)];
        else
            out += words[next() % std::size(words)];
        if (++inParagraph > 40 + next() % 40) {
            out += "\\par\n";
            inParagraph = 0;
        }
    }
    out += "\\par\n}";
    return out;
}

} // namespace bench
