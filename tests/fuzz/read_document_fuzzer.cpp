// libFuzzer entry point for the document reader: no input may crash it, trip a sanitizer, give
// more text than it has bytes, give another text when read as a stream, or give a text that the
// writer and reader do not round-trip; and what the writer makes of any text is a document the
// replace question calls plain.
#include "rtf_formatting.h"
#include "rtf_reader.h"
#include "rtf_writer.h"
#include "utf.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const richtext::ReadResult result = richtext::readDocument(bytes);
    // Every character comes from at least one byte, so more text than bytes means the reader
    // made text up; an unreadable file always says why.
    if (result.text.size() > size)
        __builtin_trap();
    if (result.status == richtext::ReadStatus::NotText && result.error.empty())
        __builtin_trap();
    // Read as a stream, in slices as short as they come, the text is the same.
    struct Joined : richtext::TextSink {
        void write(std::string_view slice) override { utf8 += slice; }
        std::string utf8;
    } streamed;
    streamed.sliceBytes = 1;
    const richtext::ReadResult streamedResult = richtext::readDocument(bytes, streamed);
    if (streamed.utf8 != richtext::utf16ToUtf8(result.text) ||
        streamedResult.status != result.status || streamedResult.errorOffset != result.errorOffset)
        __builtin_trap();
    // Whatever text a file gives, saving it and reading it back gives it again.
    const std::string written = richtext::writeDocument(result.text);
    if (richtext::readDocument(written).text != result.text)
        __builtin_trap();
    // The scan for formatting never fails, and finds none in what this program writes.
    (void)richtext::rtf::scanFormatting(bytes);
    if (richtext::rtf::scanFormatting(written) != richtext::rtf::Formatting{})
        __builtin_trap();
    return 0;
}
