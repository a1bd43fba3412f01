// Files that are not RTF: a .TXT file offered by the open dialog must still open.
#include "line_breaks.h"
#include "rtf_detect.h"
#include "rtf_reader.h"
#include "text_encoding.h"
#include "utf.h"

#include <algorithm>
#include <cstdint>

namespace richtext {

namespace {

// Hands the text on a slice at a time, its CRLFs and CRs made '\n' on the way: a CRLF may fall
// across two slices.
class Slices {
public:
    // `crs`: whether the text may hold a CR at all.
    Slices(Utf16Sink& sink, bool crs)
        : m_sink(sink)
        , m_crs(crs) {}

    std::u16string& slice() { return m_slice; }
    bool full() const { return m_slice.size() >= m_sink.sliceUnits; }
    void handOn() {
        // Most texts hold no CR: their slices go on as they are.
        if (!m_crs || (!m_afterCr && m_slice.find(u'\r') == std::u16string::npos)) {
            if (!m_slice.empty())
                m_sink.write(m_slice);
            m_slice.clear();
            return;
        }
        std::size_t w = 0;
        for (const char16_t c : m_slice) {
            if (m_afterCr && c == u'\n') {
                m_afterCr = false;
                continue;
            }
            m_afterCr = c == u'\r';
            m_slice[w++] = m_afterCr ? u'\n' : c;
        }
        if (w > 0)
            m_sink.write(std::u16string_view(m_slice.data(), w));
        m_slice.clear();
    }

private:
    Utf16Sink& m_sink;
    bool m_crs;
    std::u16string m_slice;
    bool m_afterCr = false;
};

// Keeps the whole text, with room to edit it in place.
class WholeText final : public Utf16Sink {
public:
    WholeText(std::u16string& text, std::size_t bytes)
        : m_text(text) {
        m_text.reserve(bytes + editingRoom(bytes));
    }
    void write(std::u16string_view units) override { m_text.append(units); }

private:
    std::u16string& m_text;
};

} // namespace

ReadResult readPlainText(std::string_view bytes, const GoOn& goOn) {
    std::u16string text;
    WholeText whole(text, bytes.size());
    // Slices of the whole size at most: most texts are handed on at once.
    whole.sliceUnits = std::max<std::size_t>(bytes.size(), 1);
    ReadResult result = readPlainText(bytes, whole, goOn);
    if (!result.stopped && result.status != ReadStatus::NotText)
        result.text = std::move(text);
    return result;
}

ReadResult readPlainText(std::string_view bytes, Utf16Sink& sink, const GoOn& goOn) {
    ReadResult result;
    result.status = ReadStatus::PlainText;
    const std::optional<ByteOrderMark> bom = byteOrderMark(bytes);
    // Most texts hold no CR: the pass over all their units is left out then.
    Slices out(sink, (bom && bom->form != UnicodeForm::Utf8) ||
                         bytes.find('\r') != std::string_view::npos);
    if (bom && bom->form != UnicodeForm::Utf8) {
        const std::string_view units = bytes.substr(bom->length);
        std::size_t nextAsk = goOnStep;
        forEachUtf16Unit(units, bom->form, [&](std::size_t at, char16_t unit) {
            out.slice().push_back(unit);
            if (out.full())
                out.handOn();
            if (goOn && at >= nextAsk) {
                nextAsk = at + goOnStep;
                result.stopped = !goOn(at);
            }
            return !result.stopped;
        });
        if (!result.stopped)
            out.handOn();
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
    // In slices, each ending before a byte that starts a character or is one: no sequence,
    // well-formed or not, runs across that, so the slices read as the whole.
    Utf8Census census;
    const std::size_t sliceBytes = std::min(goOnStep, std::max<std::size_t>(sink.sliceUnits, 1));
    std::size_t nextAsk = goOnStep;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = std::min(bytes.size(), at + sliceBytes);
        while (end < bytes.size() && end > at &&
               (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
            --end;
        if (end == at) // continuation bytes only: no character starts in them
            end = std::min(bytes.size(), at + sliceBytes);
        const Utf8Census slice = appendUtf8AsUtf16(bytes.substr(at, end - at), out.slice(),
                                                   IllFormedUtf8::AsWindows1252);
        out.handOn();
        census.multiByteCharacters += slice.multiByteCharacters;
        census.invalidSequences += slice.invalidSequences;
        census.invalidBytes += slice.invalidBytes;
        at = end;
        if (goOn && at < bytes.size() && at >= nextAsk) {
            nextAsk = at + goOnStep;
            if (!goOn(at)) {
                result.stopped = true;
                return result;
            }
        }
    }
    if (bom || census.multiByteCharacters > 0)
        result.invalidBytes = census.invalidBytes;
    return result;
}

namespace {

void placeDamage(ReadResult& result, const RtfInFile& rtf) {
    if (result.status == ReadStatus::UnbalancedGroups)
        result.errorOffset = rtf.fileOffset(result.errorOffset);
}

} // namespace

ReadResult readDocument(std::string_view bytes, const GoOn& goOn) {
    const RtfInFile rtf(bytes);
    if (!rtf.found())
        return readPlainText(bytes, goOn);
    ReadResult result = readRtf(rtf.bytes(), goOn);
    placeDamage(result, rtf);
    return result;
}

ReadResult readDocument(std::string_view bytes, Utf16Sink& sink, const GoOn& goOn) {
    const RtfInFile rtf(bytes);
    if (!rtf.found())
        return readPlainText(bytes, sink, goOn);
    ReadResult result = readRtf(rtf.bytes(), sink, goOn);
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
