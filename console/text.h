// The string type of the whole system, the one ASCII upper-case rule, and counts in
// messages.
#pragma once

#include <cstdint>
#include <string>

// A text: bytes shown through code page 437, passed by value.
using Text = std::string;

// Letters "a" to "z" become capitals; every other value (accented letters, scan
// codes, control keys) stays as it is. Keys and answers are compared this way.
constexpr int UpperCaseAscii(int ch) { return (ch >= 'a' && ch <= 'z') ? ch - 'a' + 'A' : ch; }

// "1 byte", "2 bytes": the count and the noun that fits it.
inline Text Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}
