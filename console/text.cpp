// Bytes quoted in messages, escaped.

#include "console/text.h"

#include <cstdio>

namespace {

bool ControlByte(unsigned char b) { return b < 0x20 || (b >= 0x7F && b < 0xA0); }

std::string Escaped(std::string_view bytes, bool backslash_too) {
  std::string out;
  for (unsigned char b : bytes) {
    if (b == '\\' && backslash_too) {
      out += "\\\\";
    } else if (ControlByte(b) || (backslash_too && b >= 0x80)) {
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
