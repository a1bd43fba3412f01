// Files that are not RTF: a .TXT file offered by the open dialog must still open.
#include "line_breaks.h"
#include "rtf_reader.h"
#include "text_encoding.h"
#include "utf.h"

#include <algorithm>
#include <cstdint>

namespace richtext {

namespace {

void decodeUtf16(std::string_view bytes, bool bigEndian, std::u16string& out) {
    const std::size_t from = out.size();
    out.reserve(from + bytes.size() / 2 + 1);
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const auto b0 = static_cast<std::uint8_t>(bytes[i]);
        const auto b1 = static_cast<std::uint8_t>(bytes[i + 1]);
        out.push_back(static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0));
    }
    if (i < bytes.size())
        out.push_back(u'\uFFFD'); // an odd byte at the end: the last unit was cut off
    normalizeLineBreaks(out, from);
}

} // namespace

ReadResult readPlainText(std::string_view bytes) {
    ReadResult result;
    result.status = ReadStatus::PlainText;
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        decodeUtf16(bytes.substr(2), bytes[0] == '\xFE', result.text);
        return result;
    }
    if (const auto nul = bytes.find('\0'); nul != std::string_view::npos) {
        result.status = ReadStatus::NotText;
        result.errorOffset = nul;
        result.error =
            "not a text document (it holds NUL bytes at offset " + std::to_string(nul) + ")";
        return result;
    }
    const bool bom = bytes.starts_with("\xEF\xBB\xBF");
    if (bom)
        bytes.remove_prefix(3);
    result.text.reserve(bytes.size());
    // One damaged byte must not turn a UTF-8 document into mojibake. Text in a legacy encoding
    // rarely forms a well-formed sequence at all, while its bytes beyond ASCII mostly form
    // ill-formed ones, so that is the test.
    const Utf8Census census = appendUtf8AsUtf16(bytes, result.text);
    if (bom || census.multiByteCharacters >= census.invalidSequences) {
        result.invalidBytes = census.invalidBytes;
    } else {
        result.text.clear();
        appendWindows1252(bytes, result.text);
    }
    normalizeLineBreaks(result.text);
    return result;
}

namespace {

// The RTF in `bytes`, or nothing when they are not RTF. Some programs put a BOM or a blank line
// before the RTF; its own header still says what it is.
std::string_view rtfIn(std::string_view bytes) {
    std::string_view rtf = bytes;
    if (rtf.starts_with("\xEF\xBB\xBF"))
        rtf.remove_prefix(3);
    rtf.remove_prefix(std::min(rtf.find_first_not_of(" \t\r\n"), rtf.size()));
    return rtf.starts_with("{\\rtf") ? rtf : std::string_view();
}

void placeDamage(ReadResult& result, std::string_view bytes, std::string_view rtf) {
    if (result.status == ReadStatus::UnbalancedGroups)
        result.errorOffset += bytes.size() - rtf.size();
}

} // namespace

ReadResult readDocument(std::string_view bytes) {
    const std::string_view rtf = rtfIn(bytes);
    if (rtf.empty())
        return readPlainText(bytes);
    ReadResult result = readRtf(rtf);
    placeDamage(result, bytes, rtf);
    return result;
}

ReadResult readDocument(std::string_view bytes, TextSink& sink) {
    const std::string_view rtf = rtfIn(bytes);
    if (rtf.empty()) {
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
    ReadResult result = readRtf(rtf, sink);
    placeDamage(result, bytes, rtf);
    return result;
}

} // namespace richtext
