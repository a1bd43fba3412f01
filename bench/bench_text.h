// The document every benchmark here works on: 10,000,000 characters in 200,000 lines, the same
// in every program so that their figures compare.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <cstdint>

namespace bench {

inline constexpr qsizetype documentLines = 200'000;
inline constexpr qsizetype lineLength = 50; // with its line break

inline const char* const asciiWords[] = {"the",    "quick",  "brown", "fox",   "jumps",
                                         "over",   "a",      "lazy",  "dog",   "while",
                                         "editor", "buffer", "keeps", "every", "line"};

// Lines of words that `add` appends for each number of a fixed pseudo-random sequence, so that
// lines wrap and shape like prose, not like one repeated line.
template <class Add> QString lines(Add add) {
    QString text;
    text.reserve(documentLines * lineLength);
    std::uint32_t state = 12345;
    for (qsizetype line = 0; line < documentLines; ++line) {
        const qsizetype end = text.size() + lineLength - 1;
        while (text.size() < end) {
            state = state * 1664525u + 1013904223u;
            if (text.size() != end - lineLength + 1)
                text += u' ';
            add(text, state >> 16);
        }
        text.truncate(end);
        // A character of two units cut in half would leave a lone surrogate, which UTF-8 cannot
        // hold.
        if (text.back().isHighSurrogate())
            text.back() = u'.';
        text += u'\n';
    }
    return text;
}

// Words of varying length, all ASCII.
inline QString document() {
    return lines([](QString& text, std::uint32_t pick) {
        text += QLatin1StringView(asciiWords[pick % std::size(asciiWords)]);
    });
}

// The same shape, 10,000,000 UTF-16 units in 200,000 lines of 50 with the line break, where one
// word in four is of another script: Latin with accents, Cyrillic, Greek, CJK or emoji (two units
// each). Each character outside ASCII becomes a \uN with its fallback in the RTF, so the file is
// about twice the text's size.
inline QString mixedDocument() {
    static const char16_t* const other[] = {
        u"café", u"naïve",  u"Größe",  u"señor",    u"déjà",  u"façade", u"Ærøskøbing",
        u"мир",  u"книга",  u"привет", u"редактор", u"λόγος", u"κόσμος", u"γράμμα",
        u"文字", u"編集者", u"日本語", u"中文",     u"😀",     u"🎉",      u"👍🏽"};
    return lines([](QString& text, std::uint32_t pick) {
        if (pick % 4 == 0)
            text += QString::fromUtf16(other[(pick / 4) % std::size(other)]);
        else
            text += QLatin1StringView(asciiWords[(pick / 4) % std::size(asciiWords)]);
    });
}

// The yardstick: a bare QPlainTextEdit with the text area's size and font, and no one listening
// to it, so that only what NiMo adds differs.
inline void shapeLike(QPlainTextEdit& bare, const QWidget& textArea) {
    bare.setFont(textArea.font());
    bare.setFrameShape(QFrame::NoFrame);
    bare.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bare.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    bare.resize(textArea.size());
}

} // namespace bench
