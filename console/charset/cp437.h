// Code page 437: the PC's character set, which the screen shows every byte in.
#pragma once

#include <string>

// The glyph of every byte, generated from console/charset/cp437.tsv (glyph_tables.cpp).
extern const char32_t kCp437CodePoints[256];

// The UTF-8 bytes of a byte's glyph (1 to 3 bytes).
const std::string& Cp437Utf8(unsigned char byte);

// The byte whose glyph is the code point, or -1 when code page 437 has none.
// U+0020 gives 0x20, never 0x00, which also shows as a blank.
int Cp437FromCodePoint(char32_t code_point);
