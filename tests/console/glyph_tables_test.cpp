// The character sets: the generated glyph tables against the project's cp437.tsv and
// the ISO 8859 mappings, and the choice of a set from the codeset's name.

#include "console/charset/char_sets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "console/charset/cp437.h"
#include "console/keys/key_decoder.h"
#include "tests/support/pc_glyphs.h"

namespace {

// Gives the single byte that a character set sends for a code page 437 byte. The tests check the
// generated tables first, then go through this function for output and through TypedAs for input,
// so that a glyph sent and typed again can be compared with the byte it came from. Only the first
// byte is returned, which suits the one-byte sets used here but would cut a UTF-8 sequence.
unsigned char Sent(CharSet set, unsigned char byte) { return static_cast<unsigned char>(GlyphBytes(set, byte)[0]); }

// The code page 437 byte the key decoder makes of one typed byte of the set; -1: none.
int TypedAs(CharSet set, unsigned char byte) {
  std::string utf8;
  // Typing takes two steps: the set's byte becomes UTF-8, and the key decoder turns that into
  // events. A byte with no meaning in the set adds no text, so no event follows.
  TypedBytesToUtf8(set, &byte, 1, utf8);
  KeyDecoder d;
  std::vector<KeyEvent> out;
  DecodeKeyBytes(d, reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), out);
  // Anything but exactly one event gives -1, so a byte decoded into several keys does not pass as
  // a character.
  return out.size() == 1 ? out[0].ch : -1;
}

TEST(GlyphTables, CodePointsAreThoseOfTheProjectsTable) {
  std::ifstream tsv(WANDRICK_CP437_TSV);
  ASSERT_TRUE(tsv) << WANDRICK_CP437_TSV << " cannot be read";
  std::string line;
  int rows = 0;
  while (std::getline(tsv, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string byte, code_point;
    fields >> byte >> code_point;
    int b = std::stoi(byte, nullptr, 16);
    // substr(2) drops the two characters before the hex digits, so "U+00C7" is read as C7.
    EXPECT_EQ(static_cast<long>(kCp437CodePoints[b]), std::stol(code_point.substr(2), nullptr, 16)) << byte;
    ++rows;
  }
  // Without the count, an empty or shortened table would pass, as the loop checks only the rows it
  // finds.
  EXPECT_EQ(rows, 256);
}

TEST(GlyphTables, EveryByteIsThePcsGlyph) {
  for (int b = 0; b < 256; ++b) {
    const unsigned char byte = static_cast<unsigned char>(b);
    EXPECT_EQ(static_cast<long>(kCp437CodePoints[b]), static_cast<long>(PcCodePoint(byte))) << b;
    EXPECT_EQ(Cp437Utf8(byte), PcGlyph(byte)) << b;
  }
}

// ISO 8859-1 is the identity on U+00A0-U+00FF; 8859-15 differs at eight places.
TEST(GlyphTables, LatinSetsSendTheGlyphsOwnByteAndReadItBack) {
  const std::map<int, char32_t> kLatin9 = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
                                           {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178}};
  // The reverse of the mapping: U+20AC gives A4, while U+00A4 gives -1, because its place is
  // taken.
  auto latin9_byte = [&](char32_t cp) -> int {
    for (auto [b, c] : kLatin9)
      if (c == cp) return b;
    if (cp >= 0xA0 && cp <= 0xFF && !kLatin9.count(static_cast<int>(cp))) return static_cast<int>(cp);
    return -1;
  };
  for (int b = 1; b < 256; ++b) {
    char32_t cp = PcCodePoint(static_cast<unsigned char>(b));
    bool printable_ascii = cp >= 0x20 && cp < 0x7F;
    int in_latin1 = printable_ascii || (cp >= 0xA0 && cp <= 0xFF) ? static_cast<int>(cp) : -1;
    int in_latin9 = printable_ascii ? static_cast<int>(cp) : latin9_byte(cp);
    for (auto [set, own] : {std::pair{CharSet::kLatin1, in_latin1}, std::pair{CharSet::kLatin9, in_latin9}}) {
      unsigned char sent = Sent(set, static_cast<unsigned char>(b));
      if (own >= 0) {
        EXPECT_EQ(sent, own) << b;
      } else {
        EXPECT_EQ(sent, Sent(CharSet::kAscii, static_cast<unsigned char>(b))) << b << ": the ASCII stand-in";
      }
      // ASCII characters are left out; only bytes from 80 up go through the set's own table when
      // typed. The section sign, byte 15, is sent as A7 but typed back as -1.
      if (own >= 0x80) {
        // Typed glyphs of the control bytes are ignored, as they would act as keys.
        EXPECT_EQ(TypedAs(set, sent), b >= 0x20 ? b : -1) << b << ": typed, the same byte";
      }
    }
  }
  for (int typed = 0x80; typed < 0xA0; ++typed) {
    // The typed tables start at byte 80, hence the subtraction. Row 0 is Latin-1, row 1 Latin-9,
    // and 0 marks a byte without a character.
    EXPECT_EQ(kTypedCodePoints[0][typed - 0x80], 0u) << "C1 controls stand for nothing";
    EXPECT_EQ(kTypedCodePoints[1][typed - 0x80], 0u);
  }
  for (auto [b, cp] : kLatin9) EXPECT_EQ(kTypedCodePoints[1][b - 0x80], cp) << b;
}

TEST(GlyphTables, AsciiStandInsReadAsTheGlyph) {
  for (int b = 0; b < 256; ++b) {
    unsigned char sent = Sent(CharSet::kAscii, static_cast<unsigned char>(b));
    EXPECT_TRUE(sent >= 0x20 && sent < 0x7F) << b;
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(sent, b);
    }
  }
  const struct {
    unsigned char byte;
    char shown;
  } cases[] = {
      {0xC4, '-'}, {0xCD, '-'}, {0xB3, '|'}, {0xBA, '|'}, {0xC9, '+'}, {0xC5, '+'}, {0xDA, '+'},  // box drawing
      {0xB0, '#'}, {0xB1, '#'}, {0xB2, '#'}, {0xDB, '#'}, {0xDF, '#'},                            // shades, blocks
      {0x1A, '>'}, {0x1B, '<'}, {0x18, '^'}, {0x19, 'v'}, {0x10, '>'}, {0x1F, 'v'},               // arrows
      {0x80, 'C'}, {0x82, 'e'}, {0x8A, 'e'}, {0xA4, 'n'}, {0xA5, 'N'}, {0x99, 'O'}, {0xFF, ' '},  // accented, nbsp
      {0x01, '?'}, {0x9B, '?'}, {0xE1, '?'}, {0x00, ' '},
  };
  // The byte is widened to int so that a failure prints its number and not a raw character.
  for (auto c : cases) EXPECT_EQ(static_cast<char>(Sent(CharSet::kAscii, c.byte)), c.shown) << int{c.byte};
}

TEST(GlyphTables, CodePage437SendsTheBytesButNoControlByte) {
  for (int b = 0; b < 256; ++b) {
    unsigned char sent = Sent(CharSet::kCp437, static_cast<unsigned char>(b));
    // The bytes below 20 and 7F have glyphs on the PC but would act as controls, so they are
    // replaced; 1A, an arrow, becomes '>'.
    EXPECT_TRUE(sent >= 0x20 && sent != 0x7F) << b << ": never a control byte";
    if (b >= 0x20 && b != 0x7F) {
      EXPECT_EQ(sent, b);
    }
    if (b >= 0x80) {
      EXPECT_EQ(TypedAs(CharSet::kCp437, sent), b) << b << ": typed, the same byte";
    }
  }
  EXPECT_EQ(Sent(CharSet::kCp437, 0x1A), '>');
}

TEST(GlyphTables, AsciiReadsNoHighByte) {
  std::string typed;
  const unsigned char bytes[] = {'a', 0xE9, 0x1B, 0x80, 'b'};
  TypedBytesToUtf8(CharSet::kAscii, bytes, sizeof bytes, typed);
  // The literal is split because a hex escape takes every hex digit after it, and "\x1bb" would
  // swallow the 'b'. Escape itself is ASCII and stays.
  EXPECT_EQ(typed,
            "a\x1b"
            "b");
}

TEST(CharSets, FromTheCodesetName) {
  const struct {
    const char* codeset;
    CharSet set;
  } cases[] = {
      {"UTF-8", CharSet::kUtf8},
      {"utf8", CharSet::kUtf8},
      {"ISO-8859-1", CharSet::kLatin1},
      {"iso88591", CharSet::kLatin1},
      {"ISO-8859-15", CharSet::kLatin9},
      {"IBM437", CharSet::kCp437},
      {"CP437", CharSet::kCp437},
      {"ANSI_X3.4-1968", CharSet::kAscii},
      {"", CharSet::kAscii},
      {"KOI8-R", CharSet::kAscii},
      {"ISO-8859-5", CharSet::kAscii},
  };
  // "ISO-8859-15" begins with "ISO-8859-1", so matching by prefix would choose the wrong set. Case
  // and hyphens may vary, and a name not known falls back to ASCII.
  for (auto c : cases) EXPECT_EQ(CharSetFromCodeset(c.codeset), c.set) << c.codeset;
}

}  // namespace
