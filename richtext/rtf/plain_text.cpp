// Files that are not RTF: a .TXT file offered by the open dialog must still open.
#include "line_breaks.h"
#include "rtf_detect.h"
#include "rtf_reader.h"
#include "text_encoding.h"
#include "utf.h"

#include <algorithm>
#include <cstdint>

namespace richtext {

ReadResult readPlainText(std::string_view bytes) {
    ReadResult result;
    result.status = ReadStatus::PlainText;
    const std::optional<ByteOrderMark> bom = byteOrderMark(bytes);
    if (bom && bom->form != UnicodeForm::Utf8) {
        const std::string_view units = bytes.substr(bom->length);
        result.text.reserve(units.size() / bom->length + 1 +
                            editingRoom(units.size() / bom->length + 1));
        forEachUtf16Unit(units, bom->form, [&](std::size_t, char16_t unit) {
            result.text.push_back(unit);
            return true;
        });
        normalizeLineBreaks(result.text);
        return result;
    }
    if (const auto nul = bytes.find('\0'); nul != std::string_view::npos) {
        result.status = ReadStatus::NotText;
        result.errorOffset = nul;
        result.error =
            "not a text document (it holds NUL bytes at offset " + std::to_string(nul) + ")";
        return result;
    }
    if (bom)
        bytes.remove_prefix(bom->length);
    // A UTF-8 text that a program in another encoding added to keeps the bytes it added, each
    // read as the Windows-1252 character it most likely was, and the user hears how many there
    // are. Text with no well-formed character beyond ASCII is Windows-1252 throughout, which is
    // what each of its bytes beyond ASCII has then been read as already.
    result.text.reserve(bytes.size() + editingRoom(bytes.size()));
    const Utf8Census census = appendUtf8AsUtf16(bytes, result.text, IllFormedUtf8::AsWindows1252);
    if (bom || census.multiByteCharacters > 0)
        result.invalidBytes = census.invalidBytes;
    normalizeLineBreaks(result.text);
    return result;
}

namespace {

void placeDamage(ReadResult& result, const RtfInFile& rtf) {
    if (result.status == ReadStatus::UnbalancedGroups)
        result.errorOffset = rtf.fileOffset(result.errorOffset);
}

} // namespace

ReadResult readDocument(std::string_view bytes) {
    const RtfInFile rtf(bytes);
    if (!rtf.found())
        return readPlainText(bytes);
    ReadResult result = readRtf(rtf.bytes());
    placeDamage(result, rtf);
    return result;
}

ReadResult readDocument(std::string_view bytes, TextSink& sink) {
    const RtfInFile rtf(bytes);
    if (!rtf.found()) {
        // Plain text is decoded whole (its encoding is guessed from all of it), then handed on.
        ReadResult result = readPlainText(bytes);
        const std::u16string_view text = result.text;
        std::string utf8;
        for (std::size_t at = 0; at < text.size();) {
            // A unit at least, however small the slices asked for: else this would never end.
            std::size_t n = std::min(std::max<std::size_t>(sink.sliceBytes, 1), text.size() - at);
            // A pair's second half goes with its first. A first half followed by anything else
            // is lone: taking the next unit along could split the pair that unit starts.
            if (at + n < text.size() && text[at + n - 1] >= 0xD800 && text[at + n - 1] <= 0xDBFF &&
                text[at + n] >= 0xDC00 && text[at + n] <= 0xDFFF)
                ++n;
            utf8.resize(3 * n);
            sink.write(std::string_view(utf8.data(), utf16ToUtf8(text.substr(at, n), utf8.data())));
            at += n;
        }
        std::u16string().swap(result.text);
        return result;
    }
    ReadResult result = readRtf(rtf.bytes(), sink);
    placeDamage(result, rtf);
    return result;
}

} // namespace richtext
