// A text well over what one X request carries, so that it passes between programs in pieces
// (INCR), with characters beyond ASCII and beyond the Basic Multilingual Plane.
#pragma once

#include <QString>

inline QString largeText() {
    QString text;
    for (int line = 0; line < 40000; ++line)
        text += QStringLiteral("Zeile %1: Grüße 😀\n").arg(line);
    return text;
}
