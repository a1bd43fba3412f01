// The document every benchmark here works on: 10,000,000 characters in 200,000 lines, the same
// in every program so that their figures compare.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <cstdint>

namespace bench {

inline constexpr qsizetype documentLines = 200'000;
inline constexpr qsizetype lineLength = 50; // with its line break

// Words of varying length, picked by a fixed pseudo-random sequence so that lines wrap and
// shape like prose, not like one repeated line.
inline QString document() {
    static const char* const words[] = {"the",    "quick",  "brown", "fox",   "jumps",
                                        "over",   "a",      "lazy",  "dog",   "while",
                                        "editor", "buffer", "keeps", "every", "line"};
    QString text;
    text.reserve(documentLines * lineLength);
    std::uint32_t state = 12345;
    for (qsizetype line = 0; line < documentLines; ++line) {
        const qsizetype end = text.size() + lineLength - 1;
        while (text.size() < end) {
            state = state * 1664525u + 1013904223u;
            if (text.size() != end - lineLength + 1)
                text += u' ';
            text += QLatin1StringView(words[(state >> 16) % std::size(words)]);
        }
        text.truncate(end);
        text += u'\n';
    }
    return text;
}

// The yardstick: a bare QPlainTextEdit with the text area's widget class, size and font, and no
// one listening to it, so that only what NiMo adds differs.
inline void shapeLike(QPlainTextEdit& bare, const QPlainTextEdit& textArea) {
    bare.setFont(textArea.font());
    bare.setFrameShape(QFrame::NoFrame);
    bare.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bare.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    bare.resize(textArea.size());
}

} // namespace bench
