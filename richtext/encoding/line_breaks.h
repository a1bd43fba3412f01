// Line breaks as the buffer holds them: each one is a single '\n', however the text came.
#pragma once

#include <cstddef>
#include <string>

namespace richtext {

// Turns CRLF and a lone CR into '\n', and each unit `alsoBreak` accepts as well, in place; returns
// the new length (the text only shrinks). Callers with breaks of their own (a text widget's
// paragraph separators) pass them in `alsoBreak`.
template <typename IsBreak>
std::size_t normalizeLineBreaks(char16_t* text, std::size_t size, IsBreak alsoBreak) {
    std::size_t w = 0;
    for (std::size_t r = 0; r < size; ++r) {
        const char16_t c = text[r];
        if (c == u'\r') {
            text[w++] = u'\n';
            if (r + 1 < size && text[r + 1] == u'\n')
                ++r;
        } else {
            text[w++] = alsoBreak(c) ? u'\n' : c;
        }
    }
    return w;
}

// The breaks a text area holds besides CR and LF, each of which its text gives as '\n': line
// and paragraph separators (U+2028, U+2029), and U+FDD0 and U+FDD1, a text widget's frame marks.
constexpr bool isTextAreaBreak(char16_t c) noexcept {
    return c == u'\u2028' || c == u'\u2029' || c == u'\uFDD0' || c == u'\uFDD1';
}

// CRLF and CR only, from `from` to the end.
inline void normalizeLineBreaks(std::u16string& text, std::size_t from = 0) {
    text.resize(from + normalizeLineBreaks(text.data() + from, text.size() - from,
                                           [](char16_t) { return false; }));
}

} // namespace richtext
