// What an RTF document holds beyond plain paragraphs of text: the formatting that a save as plain
// text would lose, so that the user can be told before a file is replaced.
#pragma once

#include <string>
#include <string_view>

namespace richtext::rtf {

struct Formatting {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    bool raised = false;          // superscript, subscript
    bool fonts = false;           // more than one font in the text
    bool sizes = false;           // more than one size of text
    bool colours = false;         // of text or its background
    bool styles = false;          // named paragraph or character styles, headings among them
    bool paragraphLayout = false; // alignment, indents, spacing
    bool lists = false;
    int tables = 0;
    int pictures = 0; // drawings and embedded objects included
    int footnotes = 0;
    bool headers = false;
    bool footers = false;
    int fields = 0; // other than hyperlinks
    int hyperlinks = 0;
    int comments = 0;
    bool pageBreaks = false;

    bool operator==(const Formatting&) const = default;
};

// Scans an RTF document; anything that does not begin as one ("{\rtf") is plain text and has
// none. What this program itself writes has none either. Never fails; runs in time linear in the
// bytes.
Formatting scanFormatting(std::string_view bytes);

// The formatting found, in words, the most visible first: "bold text, a table, 2 pictures".
// Empty when there is none.
std::string describeFormatting(const Formatting& found);

} // namespace richtext::rtf
