// Texts (std::string: bytes shown through code page 437, passed by value), the one
// ASCII upper-case rule, and what messages show: counts, lists in words, and bytes
// quoted from outside.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Letters "a" to "z" become capitals; every other value (accented letters, scan
// codes, control keys) stays as it is. Keys and answers are compared this way.
constexpr int UpperCaseAscii(int ch) { return (ch >= 'a' && ch <= 'z') ? ch - 'a' + 'A' : ch; }

// "1 byte", "2 bytes": the count and the noun that fits it.
inline std::string CountInWords(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The items as a sentence lists them: "a", "a and b", "a, b and c"; `last` joins the
// last two (" or " for a choice, ", " for a list of names alone).
std::string ListInWords(const std::vector<std::string>& items, std::string_view last = " and ");

// The bytes as a message may show them: printable ASCII as it is, a backslash as
// "\\" and every other byte as "\xNN", so that text quoted from outside (a command
// line, a file) cannot retitle or clear the terminal.
std::string Printable(std::string_view bytes);
// The same for text whose backslashes are its own (DOS paths, lines of a DOS list):
// only the control bytes (0-31, 127, 128-159) are escaped.
std::string WithoutControlBytes(std::string_view bytes);
