// libFuzzer entry point for the writer: any text, lone surrogates and control characters
// included, reads back exactly as it was written, and the writer's pieces joined are its
// document written whole.
#include "rtf_reader.h"
#include "rtf_writer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the size of a piece; then a byte below 0x80 is that character, and
    // any other starts a unit of the next two bytes: mostly ASCII and RTF's specials, with
    // every unit reachable.
    const std::size_t pieceSize = std::size_t{data[0]} * 7;
    std::u16string text;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] < 0x80) {
            text += static_cast<char16_t>(data[i]);
        } else if (i + 2 < size) {
            text += static_cast<char16_t>(data[i + 1] | data[i + 2] << 8);
            i += 2;
        }
    }
    const std::string whole = richtext::writeDocument(text);
    if (richtext::readDocument(whole).text != text)
        __builtin_trap();
    std::string joined;
    richtext::writeDocument(
        text,
        [&joined](std::string_view piece) {
            if (piece.empty())
                __builtin_trap();
            joined += piece;
        },
        pieceSize);
    if (joined != whole)
        __builtin_trap();
    return 0;
}
