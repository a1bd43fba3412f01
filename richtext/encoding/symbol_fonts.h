// The two symbol fonts whose characters Unicode has: text in them is stored as the font's own
// codes (a byte, or that byte shifted to U+F0xx), and shows as the glyph the font draws there.
#pragma once

#include <cstdint>
#include <string_view>

namespace richtext {

enum class SymbolFont : std::uint8_t { None, Symbol, Wingdings };

// The font a font name stands for, ignoring case: "Symbol", "Wingdings"; None for any other.
SymbolFont symbolFontNamed(std::string_view name) noexcept;

// Whether a font of the symbol character set that is neither of the two draws glyphs of its own
// at its codes, which Unicode mostly lacks: Wingdings 2 and 3, Webdings, Marlett, Zapf Dingbats,
// MT Extra. Any other such font is read as Symbol, whose codes most documents mean.
bool hasSymbolsOfItsOwn(std::string_view name) noexcept;

// The Unicode character the font shows for a code 0..255; codes it has no Unicode character for
// stay the font's private-use code U+F000 + code, as Windows gives them, and codes below 0x20
// stay themselves.
char32_t symbolFontCharacter(SymbolFont font, std::uint8_t code) noexcept;

} // namespace richtext
