// Reading a document file's bytes into its plain text: RTF when the bytes say so, else plain text
// in whichever of the usual encodings the bytes are in. Bytes in, text out; no I/O, no exceptions.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace richtext {

// How the bytes were read. Anything but NotText still gives text: a damaged RTF file gives the
// text before the damage, as word processors show it.
enum class ReadStatus {
    Ok,
    PlainText,        // not RTF: decoded as UTF-8, UTF-16, UTF-32 or Windows-1252
    UnbalancedGroups, // RTF whose groups are still open at the end of the bytes (truncated), or
                      // whose outermost group closes before text that is then left out
    NotText,          // not RTF and not text (NUL bytes outside UTF-16): `error` says why
};

// Room beyond a text of `size` units that the text read is given for its first edits: the
// document buffer edits it in place, and a string without room would be copied whole at the first
// edit. Unused room costs address space only.
inline std::size_t editingRoom(std::size_t size) {
    return size / 32 + 8192;
}

struct ReadResult {
    // Holds editingRoom() beyond its size.
    std::u16string text;
    std::string error; // empty when the bytes were read
    ReadStatus status = ReadStatus::Ok;
    std::size_t errorOffset = 0;  // where the damage starts, for UnbalancedGroups and NotText
    std::size_t invalidBytes = 0; // PlainText read as UTF-8: bytes that were not, each read as
                                  // its Windows-1252 character
    bool stopped = false;         // the caller's GoOn asked to stop: the rest is unspecified
};

// Asked every `goOnStep` bytes of a long read with the bytes read so far; false stops the read.
using GoOn = std::function<bool(std::size_t bytesRead)>;
inline constexpr std::size_t goOnStep = std::size_t{8} << 20;

// RTF when the bytes begin with "{\rtf" (after a UTF-8 BOM or white space, which some programs
// put first), also when they are UTF-16 or UTF-32 text with its BOM that begins so (rtf_detect.h).
// Otherwise plain text: UTF-16 or UTF-32, LE or BE, with a BOM; UTF-8 with a BOM, or without one
// when it holds a well-formed character beyond ASCII, each byte of an ill-formed sequence then
// read as its Windows-1252 character and counted in invalidBytes; else Windows-1252. CRLF and CR
// become '\n'. Never throws; time and memory grow linearly with the bytes, and never more text
// than bytes comes out.
//
// RTF is read into the text a reader of the document sees, without formatting:
//  - \par, \line and a line end given as \'0d or \'0a are '\n', each one, the last one too: the
//    text "a\n" is written `a\par}` and reads back so. \page, \sect and \column are '\n' too,
//    unless a paragraph mark (not \line) came just before. \tab is a tab.
//  - A list item's number or bullet is the text of its \listtext (\pntext in older files), as
//    the document shows it: "1.\tone". Where that holds blanks alone or nothing, an older
//    list's \pn makes the label, as word processors number the paragraph. A paragraph of a list
//    the list table defines (\lsN, \ilvlN) without a label of its own gets the one its level
//    gives (\leveltext, \levelnfc, \levelstartat, \levelfollow), numbered on within its \lsN.
//  - Table cells (\cell, \nestcell) end with '\n', so each cell is a line of its own; an
//    empty cell merged into the one before it (\clmrg) adds none. A \sect right after a table
//    in a section that holds nothing else ends an empty line of its own.
//  - \uN is one UTF-16 unit (negative N counts from 65536; a pair of them spells a character
//    beyond the BMP); the \ucN characters after it are skipped, a control word, a \'hh or \bin
//    counting as one, as RTF 1.9 defines it. N outside -32768..65535 is no character.
//  - \'hh and raw bytes above 127 are decoded in the current font's code page (\fcharset or
//    \cpg in the font table), else in the document's (\ansicpg, \mac, \pc, \pca; 1252 when it
//    names none the C library knows). Double-byte pages take a lead and a trail byte.
//  - Text in a font named Symbol or Wingdings is the characters those fonts show, bytes below
//    128 and \uN at U+F020..U+F0FF too (symbol_fonts.h). Another font of \fcharset2, or one
//    without a name, reads as Symbol, but for the few that draw symbols of their own, whose codes
//    stay at U+F0xx. In a list label U+F0xx is Symbol's in any font.
//  - A field shows its result; a SYMBOL field with an empty one gives the character it names,
//    a MACROBUTTON field its display text.
//  - A note shows its number (or mark); footnote numbers start again after the section or page
//    breaks the file gives, where \ftnrestart or \ftnrstpg asks for it.
//  - Left out: font, colour and style tables, \info, pictures, objects, shapes, \bin data,
//    headers and footers, note texts (their number or mark stays in the text), annotations,
//    list definitions, field instructions, and every {\*...} destination this reader does not
//    know. A {\* group that starts with a word of formatting (\cs, \b, \fs...) is text.
//  - Damage: text after the outermost group is ignored; when the bytes end with groups open,
//    the text before the end is kept. Either way the status says UnbalancedGroups, unless only
//    white space, NUL or DOS end-of-file bytes and stray closing braces follow the outermost
//    group.
ReadResult readDocument(std::string_view bytes, const GoOn& goOn = {});

// Where a streamed read hands its text: in UTF-8 (a lone surrogate as U+FFFD, as utf16ToUtf8
// writes it), a slice at a time, in order, as the bytes are read, so that a caller passing the
// text on (to a pipe, say) never holds all of it.
class TextSink {
public:
    virtual ~TextSink() = default;
    // Never empty, and never ends inside a character.
    virtual void write(std::string_view utf8) = 0;
    // The bytes gathered before a slice is handed on; a slice may be longer, by up to what one
    // token of the file gives.
    std::size_t sliceBytes = std::size_t{1} << 15;
};

// readDocument's text, handed to `sink` instead of kept: the result is the same but for its
// empty text, and the reader's memory stays a slice or two whatever the document's size.
ReadResult readDocument(std::string_view bytes, TextSink& sink);

// Where a read hands its text as UTF-16, a slice at a time, in order, so that a caller keeping it
// in pieces of its own never holds it whole twice. A slice may end between the two halves of a
// surrogate pair; its line breaks are '\n' already.
class Utf16Sink {
public:
    virtual ~Utf16Sink() = default;
    // Never empty.
    virtual void write(std::u16string_view units) = 0;
    // The units gathered before a slice is handed on; a slice may be longer, by up to what one
    // token of the file gives.
    std::size_t sliceUnits = std::size_t{1} << 16;
};

// readDocument's text, handed to `sink` instead of kept: the result is the same but for its
// empty text.
ReadResult readDocument(std::string_view bytes, Utf16Sink& sink, const GoOn& goOn = {});

// The two halves of readDocument, for callers that know what they hold.
ReadResult readRtf(std::string_view bytes, const GoOn& goOn = {});
ReadResult readRtf(std::string_view bytes, TextSink& sink);
ReadResult readPlainText(std::string_view bytes, const GoOn& goOn = {});
ReadResult readRtf(std::string_view bytes, Utf16Sink& sink, const GoOn& goOn = {});
ReadResult readPlainText(std::string_view bytes, Utf16Sink& sink, const GoOn& goOn = {});

} // namespace richtext
