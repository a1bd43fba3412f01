// The text the main window's document buffer holds, to compare with what a test typed or pasted.
#pragma once

#include "main_form.h"

#include <QString>
#include <string>

inline QString bufferText(const MainForm& form) {
    const std::u16string text = richtext::toString(form.RichTextBox1.text());
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}
