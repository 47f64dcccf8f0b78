// UTF-8 encoding and strict decoding.

#include "console/charset/utf8.h"

void AppendUtf8Bytes(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// ---- A byte at a time ---------------------------------------------------------------

namespace {

// A lead byte: how many continuation bytes follow, and the range of the first of them,
// which is what rules out overlong forms, surrogates and code points past U+10FFFF.
struct Lead {
  std::uint8_t first, last;  // the lead bytes of this row
  int needed;
  std::uint8_t lower, upper;
};

constexpr Lead kLeads[] = {
    {0xC2, 0xDF, 1, 0x80, 0xBF}, {0xE0, 0xE0, 2, 0xA0, 0xBF}, {0xE1, 0xEC, 2, 0x80, 0xBF}, {0xED, 0xED, 2, 0x80, 0x9F},
    {0xEE, 0xEF, 2, 0x80, 0xBF}, {0xF0, 0xF0, 3, 0x90, 0xBF}, {0xF1, 0xF3, 3, 0x80, 0xBF}, {0xF4, 0xF4, 3, 0x80, 0x8F},
};

Utf8Step StartCharacter(Utf8Decoder& d, std::uint8_t byte) {
  if (byte < 0x80) {
    d.code_point = byte;
    return Utf8Step::kCharacter;
  }
  for (const Lead& lead : kLeads) {
    if (byte < lead.first || byte > lead.last) continue;
    d.needed = lead.needed;
    d.lower = lead.lower;
    d.upper = lead.upper;
    d.code_point = byte & (0x3F >> lead.needed);
    return Utf8Step::kMore;
  }
  return Utf8Step::kInvalid;
}

}  // namespace

Utf8Step DecodeUtf8Byte(Utf8Decoder& d, std::uint8_t byte) {
  if (d.needed == 0) return StartCharacter(d, byte);
  if (byte < d.lower || byte > d.upper) {
    d = Utf8Decoder{};
    return Utf8Step::kInvalid;
  }
  d.code_point = (d.code_point << 6) | (byte & 0x3F);
  d.lower = 0x80;
  d.upper = 0xBF;
  return --d.needed > 0 ? Utf8Step::kMore : Utf8Step::kCharacter;
}

// ---- A character at a time --------------------------------------------------------

long NextUtf8CodePoint(std::string_view s, size_t& at) {
  Utf8Decoder d;
  while (at < s.size()) {
    const bool under_way = Utf8Pending(d);
    switch (DecodeUtf8Byte(d, static_cast<std::uint8_t>(s[at]))) {
      case Utf8Step::kMore:
        ++at;
        break;
      case Utf8Step::kCharacter:
        ++at;
        return static_cast<long>(d.code_point);
      case Utf8Step::kInvalid:
        if (!under_way) ++at;  // the byte itself starts nothing
        return -1;
    }
  }
  return -1;  // nothing left, or a character cut off by the end
}
