// The character sets the console speaks with a terminal: which one the locale asks
// for, the bytes each sends for a glyph, and what each typed byte stands for. The
// screen model keeps code page 437 bytes whatever the set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class CharSet : std::uint8_t {
  kUtf8,    // every glyph as itself
  kLatin1,  // ISO 8859-1: the glyph's own byte where the set has it, else an ASCII stand-in
  kLatin9,  // ISO 8859-15: likewise
  kAscii,   // a readable stand-in for every glyph past 126; no byte above 127
  kCp437,   // the bytes themselves, as the PC showed them; control bytes as stand-ins
};

// The generated tables (glyph_tables.cpp): the bytes sent, one row per set after
// kUtf8; what typed high bytes stand for, one row per set but code page 437, whose
// typed bytes are its glyphs.
constexpr int kSingleByteSets = 4;
constexpr int kTypedTableSets = 3;
extern const unsigned char kGlyphBytes[kSingleByteSets][256];  // by code page 437 byte
extern const char32_t kTypedCodePoints[kTypedTableSets][128];  // by typed byte 0x80-0xFF; 0: none

// The set a codeset name stands for ("UTF-8", "ISO-8859-1", "IBM437", "ANSI_X3.4-1968"):
// case, dashes, dots and underscores do not count; an unknown name is ASCII.
CharSet CharSetFromCodeset(std::string_view codeset);

// The set of the process's locale (LC_ALL, LC_CTYPE, LANG, the first that is set, as
// the C library reads them): the codeset its name gives, installed or not; for a name
// without one, the installed locale's; C, POSIX and names of no installed locale are
// ASCII. The terminal profile has the last word (a BBS terminal speaks code page 437).
CharSet LocaleCharSet();

// The bytes that show a code page 437 byte's glyph in the set (1 to 3 bytes).
const std::string& GlyphBytes(CharSet set, unsigned char byte);

// Typed bytes of the set as UTF-8, for the key decoder. A byte that stands for no
// character (a C1 control, a high byte in ASCII) is dropped.
void TypedBytesToUtf8(CharSet set, const unsigned char* bytes, size_t n, std::string& out);
