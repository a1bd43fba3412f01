// What an RTF document holds beyond plain paragraphs of text: the formatting that a save as plain
// text would lose, so that the user can be told before a file is replaced.
#pragma once

#include <string>
#include <string_view>

namespace richtext::rtf {

struct Formatting {
    // The look of characters.
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    bool outline = false;
    bool shadow = false;
    bool emboss = false;  // embossed or engraved
    bool allCaps = false; // shown in capitals whatever was typed
    bool smallCaps = false;
    bool raised = false; // superscript, subscript
    bool hidden = false;
    bool characterSpacing = false; // expanded, condensed or scaled
    bool fonts = false;   // more than one font, or one throughout that this program does not write
    bool sizes = false;   // more than one size of text, or one throughout other than 12 points
    bool colours = false; // of text or its background
    bool styles = false;  // named paragraph or character styles, headings among them
    // The layout of paragraphs and pages.
    bool paragraphLayout = false; // alignment, indents, spacing
    bool tabStops = false;
    bool borders = false; // of paragraphs or pages; a table's are the table's
    bool rightToLeft = false;
    bool lists = false;
    int tables = 0;
    bool pageSize = false; // other than RTF's default, US Letter upright; landscape
    bool margins = false;  // other than RTF's default
    bool columns = false;
    bool lineNumbers = false;
    bool pageBreaks = false;
    // What the document holds besides its text.
    int pictures = 0; // drawings and embedded objects included
    int footnotes = 0;
    bool headers = false;
    bool footers = false;
    int fields = 0; // other than hyperlinks
    int hyperlinks = 0;
    int comments = 0;
    bool trackedChanges = false; // insertions, deletions and formatting changes still to accept
    int bookmarks = 0;           // that a user made: those a word processor hides are not named
    int indexEntries = 0;
    int contentsEntries = 0; // table of contents entries marked in the text
    bool properties = false; // title, author, subject, keywords and the like

    bool operator==(const Formatting&) const = default;
};

// Scans a document file for formatting. A file is RTF when Open would read it as RTF
// (rtf_detect.h); any other file is plain text and has none. What this program itself writes has
// none either. Never fails; runs in time linear in the bytes. A file cut short (or only the start
// of one) is scanned as far as it goes.
Formatting scanFormatting(std::string_view file);

// The formatting found, in words a user of a word processor knows, grouped and the most visible
// first: "bold and italic text, fonts and sizes, a table, 2 pictures". Empty when there is none.
std::string describeFormatting(const Formatting& found);

} // namespace richtext::rtf
