// UTF-8, the one encoder and decoder of the console and the text form: code points to
// bytes, and bytes back, strictly (no overlong form, no surrogate, nothing past
// U+10FFFF), either a byte at a time from a stream or a character at a time from a
// whole text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Appends the bytes of a code point (1 to 4 of them).
void AppendUtf8Bytes(std::string& out, char32_t code_point);

// ---- A byte at a time ---------------------------------------------------------------

struct Utf8Decoder {
  char32_t code_point = 0;    // the character, once DecodeUtf8Byte says so
  int needed = 0;             // continuation bytes still to come
  std::uint8_t lower = 0x80;  // the range the next one must lie in
  std::uint8_t upper = 0xBF;
};

enum class Utf8Step : std::uint8_t {
  kMore,       // the byte starts or goes on with a character
  kCharacter,  // the character is complete: d.code_point
  kInvalid,    // no character; see DecodeUtf8Byte
};

// Takes one byte. kInvalid with a sequence under way (Utf8Pending before the call)
// means the sequence broke off before this byte: the decoder starts afresh, and the
// byte is to be given again on its own. Otherwise the byte itself starts nothing.
Utf8Step DecodeUtf8Byte(Utf8Decoder& d, std::uint8_t byte);

inline bool Utf8Pending(const Utf8Decoder& d) { return d.needed > 0; }

// ---- A character at a time --------------------------------------------------------

// The code point at `at` in `s`, with `at` moved past it; -1 where the bytes there are
// no UTF-8 (also a sequence cut off by the end), with `at` moved past those bytes.
long NextUtf8CodePoint(std::string_view s, size_t& at);
