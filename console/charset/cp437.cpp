// Lookups between code page 437 bytes and UTF-8, built once from the glyph table.

#include "console/charset/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "console/charset/utf8.h"

namespace {

const std::array<std::string, 256>& Utf8Table() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int b = 0; b < 256; ++b) AppendUtf8Bytes(t[b], kCp437CodePoints[b]);
    return t;
  }();
  return table;
}

// (code point, byte) pairs sorted by code point, for the reverse lookup.
using ReversePairs = std::array<std::pair<char32_t, unsigned char>, 255>;

const ReversePairs& ReverseTable() {
  static const ReversePairs table = [] {
    ReversePairs t;
    for (int b = 1; b < 256; ++b) t[b - 1] = {kCp437CodePoints[b], static_cast<unsigned char>(b)};
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

}  // namespace

const std::string& Cp437Utf8(unsigned char byte) { return Utf8Table()[byte]; }

int Cp437FromCodePoint(char32_t code_point) {
  const ReversePairs& t = ReverseTable();
  auto it = std::lower_bound(t.begin(), t.end(), std::make_pair(code_point, static_cast<unsigned char>(0)));
  if (it == t.end() || it->first != code_point) return -1;
  return it->second;
}
