// Code page 437 as the PC's screen shows it, written out row by row from its chart:
// what the tests expect each byte to look like, stated apart from the programs' own
// tables (console/charset), so that a fault in those shows.
#pragma once

#include <map>
#include <string>

// Row r holds the glyphs of bytes 16r to 16r + 15. Byte 0 shows as a blank, as does
// 0xFF (a no-break space).
inline constexpr const char* kPcGlyphRows[16] = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼", "►◄↕‼¶§▬↨↑↓→←∟↔▲▼",  " !\"#$%&'()*+,-./", "0123456789:;<=>?",
    "@ABCDEFGHIJKLMNO", "PQRSTUVWXYZ[\\]^_", "`abcdefghijklmno",  "pqrstuvwxyz{|}~⌂",
    "ÇüéâäàåçêëèïîìÄÅ", "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",  "áíóúñÑªº¿⌐¬½¼¡«»",  "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧", "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  "αßΓπΣσµτΦΘΩδ∞φε∩",  "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",
};

// The UTF-8 bytes of the byte's glyph.
inline std::string PcGlyph(unsigned char byte) {
  const std::string row = kPcGlyphRows[byte / 16];
  size_t at = 0;
  for (int i = 0; i < byte % 16; ++i)
    for (++at; at < row.size() && (static_cast<unsigned char>(row[at]) & 0xC0) == 0x80;) ++at;
  size_t end = at + 1;
  while (end < row.size() && (static_cast<unsigned char>(row[end]) & 0xC0) == 0x80) ++end;
  return row.substr(at, end - at);
}

// The code point of the byte's glyph.
inline char32_t PcCodePoint(unsigned char byte) {
  const std::string glyph = PcGlyph(byte);
  const unsigned char lead = static_cast<unsigned char>(glyph[0]);
  char32_t cp = glyph.size() == 1 ? lead : glyph.size() == 2 ? lead & 0x1Fu : lead & 0x0Fu;
  for (size_t i = 1; i < glyph.size(); ++i) cp = (cp << 6) | (static_cast<unsigned char>(glyph[i]) & 0x3Fu);
  return cp;
}

// Whether a terminal of a single-byte set, which shows `high` for the bytes 0x80-0xFF
// (0 where it shows none), shows the byte as it should: as its glyph where the set
// holds it, else as a printable ASCII stand-in (which stand-in each glyph takes is
// stated where the stand-ins are tested).
inline bool ShownInSingleByteSet(unsigned char byte, char32_t shown, const std::u32string& high) {
  const char32_t glyph = PcCodePoint(byte);
  const bool held = (glyph >= 0x20 && glyph < 0x7F) || high.find(glyph) != std::u32string::npos;
  return held ? shown == glyph : shown >= 0x20 && shown < 0x7F;
}

// The byte whose glyph is the code point (a blank gives 0x20), or -1 for none.
inline int PcByteOf(char32_t code_point) {
  static const std::map<char32_t, int> bytes = [] {
    std::map<char32_t, int> m;
    for (int b = 1; b < 256; ++b) m.emplace(PcCodePoint(static_cast<unsigned char>(b)), b);
    return m;
  }();
  const auto found = bytes.find(code_point);
  return found == bytes.end() ? -1 : found->second;
}
