// Reads and writes one document through the library alone.
#include "rtf_reader.h"
#include "rtf_writer.h"

int main() {
    const std::u16string text = u"caf\u00E9\n";
    return richtext::readDocument(richtext::writeDocument(text)).text == text ? 0 : 1;
}
