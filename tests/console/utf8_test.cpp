// UTF-8: the encoder, and the strict decoder a byte at a time and a character at a time.

#include "console/charset/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The code points include the edges where the length changes, such as 0x7F and 0x80 or 0x7FF and
// 0x800, and the last one, 0x10FFFF.
TEST(Utf8, EncodesEachLength) {
  const struct {
    char32_t code_point;
    std::string bytes;
  } cases[] = {
      {U'A', "A"},
      {0x7F, "\x7f"},
      {0x80, "\xc2\x80"},
      {0xE9, "\xc3\xa9"},
      {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {0x2591, "\xe2\x96\x91"},
      {0xFFFD, "\xef\xbf\xbd"},
      {0x10000, "\xf0\x90\x80\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
  };
  for (const auto& c : cases) {
    // Not empty, to show that the encoder appends.
    std::string out = "x";
    AppendUtf8Bytes(out, c.code_point);
    EXPECT_EQ(out, "x" + c.bytes) << static_cast<long>(c.code_point);
    size_t at = 0;
    EXPECT_EQ(NextUtf8CodePoint(c.bytes, at), static_cast<long>(c.code_point)) << "and back";
    EXPECT_EQ(at, c.bytes.size());
  }
}

// What a whole text holds: code points, -1 for each place that is no UTF-8.
std::vector<long> CodePoints(std::string_view s) {
  std::vector<long> out;
  // The loop has no step of its own: NextUtf8CodePoint must move at forward even when it returns
  // -1, or this would never end.
  for (size_t at = 0; at < s.size();) out.push_back(NextUtf8CodePoint(s, at));
  return out;
}

// The same text a byte at a time, a byte that breaks a sequence off given again.
std::vector<long> StreamedCodePoints(std::string_view s) {
  std::vector<long> out;
  Utf8Decoder d;
  for (size_t i = 0; i < s.size(); ++i) {
    // Read before the byte goes in, since decoding it changes d.
    const bool under_way = Utf8Pending(d);
    switch (DecodeUtf8Byte(d, static_cast<std::uint8_t>(s[i]))) {
      case Utf8Step::kMore:
        break;
      case Utf8Step::kCharacter:
        out.push_back(static_cast<long>(d.code_point));
        break;
      case Utf8Step::kInvalid:
        out.push_back(-1);
        // The byte that broke a sequence off may start the next: in c3 c3 a9 the second c3 gives
        // -1, is read again, and with a9 makes 0xE9. With nothing under way the byte itself is
        // bad, and going back would loop forever.
        if (under_way) --i;
        break;
    }
  }
  if (Utf8Pending(d)) out.push_back(-1);
  return out;
}

TEST(Utf8, DecodesStrictly) {
  // A -1 stands for a broken piece, not always for one byte: e2 96 cut short gives one, but e0 81
  // 81 gives three, because 81 cannot follow e0 and each 81 then stands alone.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<long> code_points;
  } cases[] = {
      {"plain and accented", "a\xc3\xa9\xe2\x96\x91", {'a', 0xE9, 0x2591}},
      {"a continuation byte alone",
       "\x80"
       "a",
       {-1, 'a'}},
      {"bytes that start nothing", "\xc0\xc1\xf5\xff", {-1, -1, -1, -1}},
      {"overlong forms", "\xe0\x81\x81\xf0\x8f\xbf\xbf", {-1, -1, -1, -1, -1, -1, -1}},
      {"surrogates",
       "\xed\xa0\x80"
       "b",
       {-1, -1, -1, 'b'}},
      {"past U+10FFFF", "\xf4\x90\x80\x80", {-1, -1, -1, -1}},
      {"the last below the limits", "\xed\x9f\xbf\xf4\x8f\xbf\xbf", {0xD7FF, 0x10FFFF}},
      {"a sequence broken off by a new character",
       "\xe2\x96"
       "a\xc3\xc3\xa9",
       {-1, 'a', -1, 0xE9}},
      {"cut off by the end", "a\xe2\x96", {'a', -1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodePoints(c.bytes), c.code_points) << c.name;
    EXPECT_EQ(StreamedCodePoints(c.bytes), c.code_points) << c.name << ", a byte at a time";
  }
}

}  // namespace
