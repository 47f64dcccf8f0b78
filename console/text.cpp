// Lists in words, and bytes quoted in messages, escaped.

#include "console/text.h"

#include <cstdio>

namespace {

bool ControlByte(unsigned char b) { return b < 0x20 || (b >= 0x7F && b < 0xA0); }

std::string Escaped(std::string_view bytes, bool backslash_too) {
  std::string out;
  // Unsigned, so that the test against 0x80 can hold and %02X gives two digits: as a negative
  // char, 0xE9 would print as FFFFFFE9.
  for (unsigned char b : bytes) {
    if (b == '\\' && backslash_too) {
      out += "\\\\";
    } else if (ControlByte(b) || (backslash_too && b >= 0x80)) {
      // An escape such as \x1B takes five bytes with its terminating null.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
      out += escaped;
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

}  // namespace

std::string Printable(std::string_view bytes) { return Escaped(bytes, true); }

std::string WithoutControlBytes(std::string_view bytes) { return Escaped(bytes, false); }

std::string ListInWords(const std::vector<std::string>& items, std::string_view last) {
  std::string list;
  for (size_t i = 0; i < items.size(); ++i) {
    // With three items, i = 1 gets the comma and i = 2 gets `last`; a single item gets neither.
    if (i > 0) list += i + 1 == items.size() ? last : ", ";
    list += items[i];
  }
  return list;
}
