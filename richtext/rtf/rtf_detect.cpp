#include "rtf_detect.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

namespace richtext {

namespace {

constexpr std::string_view kBlank = " \t\r\n";
constexpr std::string_view kRtfStart = "{\\rtf";

bool isUnicodeText(const std::optional<ByteOrderMark>& bom) {
    return bom && bom->form != UnicodeForm::Utf8;
}

// The bytes one UTF-16 unit of RTF saved as text was read from; returns their number. A
// character with no byte becomes \uN? (N signed, as RTF writes it), which reads back as that
// unit, pairs too.
std::size_t bytesOf(char16_t unit, std::array<char, 10>& out) {
    if (unit < 0x80) {
        out[0] = static_cast<char>(unit);
        return 1;
    }
    if (const std::uint8_t byte = windows1252Byte(unit)) {
        out[0] = static_cast<char>(byte);
        return 1;
    }
    out[0] = '\\';
    out[1] = 'u';
    char* end =
        std::to_chars(out.data() + 2, out.data() + out.size(), static_cast<std::int16_t>(unit)).ptr;
    *end++ = '?';
    return static_cast<std::size_t>(end - out.data());
}

} // namespace

RtfInFile::RtfInFile(std::string_view file)
    : m_file(file)
    , m_bom(byteOrderMark(file)) {
    const std::string_view body = file.substr(m_bom ? m_bom->length : 0);
    if (!isUnicodeText(m_bom)) {
        std::string_view rtf = body;
        rtf.remove_prefix(std::min(rtf.find_first_not_of(kBlank), rtf.size()));
        m_found = rtf.starts_with(kRtfStart);
        if (m_found)
            m_rtf = rtf;
        return;
    }
    // The start tells, before a large text is turned into bytes to no purpose.
    std::u16string start;
    forEachUtf16Unit(body, m_bom->form, [&](std::size_t, char16_t unit) {
        if (start.empty() && unit < 0x80 && kBlank.find(char(unit)) != kBlank.npos)
            return true;
        start.push_back(unit);
        return start.size() < kRtfStart.size();
    });
    if (!std::equal(start.begin(), start.end(), kRtfStart.begin(), kRtfStart.end()))
        return;
    m_transcoded.reserve(body.size() / (m_bom->length == 4 ? 4 : 2));
    forEachUtf16Unit(body, m_bom->form, [&](std::size_t, char16_t unit) {
        std::array<char, 10> bytes;
        m_transcoded.append(bytes.data(), bytesOf(unit, bytes));
        return true;
    });
    m_rtf = m_transcoded;
    m_rtf.remove_prefix(m_rtf.find(kRtfStart));
    m_found = true;
}

std::size_t RtfInFile::fileOffset(std::size_t offset) const {
    if (!isUnicodeText(m_bom))
        return offset + (m_file.size() - m_rtf.size());
    // The text is walked again: this is asked once, when a document turns out damaged.
    const std::size_t wanted = offset + (m_transcoded.size() - m_rtf.size());
    std::size_t made = 0;
    std::size_t found = m_file.size();
    forEachUtf16Unit(m_file.substr(m_bom->length), m_bom->form, [&](std::size_t at, char16_t unit) {
        std::array<char, 10> bytes;
        made += bytesOf(unit, bytes);
        if (made <= wanted)
            return true;
        found = m_bom->length + at;
        return false;
    });
    return found;
}

} // namespace richtext
