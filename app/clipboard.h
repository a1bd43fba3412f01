#pragma once

#include <QString>

namespace forms {

// The desktop's clipboard (on X11 the CLIPBOARD selection, not the primary one), text only.
//
// Text goes out as the text box holds it: '\n' line breaks, every character intact, so that
// another program pastes exactly what was copied. Text coming in from other programs may carry
// CRLF or CR line breaks; it arrives with '\n' only.
class Clipboard {
public:
    Clipboard() = delete;

    // The string becomes the clipboard's text, replacing whatever the clipboard held, also
    // when the string is empty.
    static void SetText(const QString& text);

    // The clipboard's text, or "" when it holds no text: nothing at all, or only an image.
    static QString GetText();
};

} // namespace forms
