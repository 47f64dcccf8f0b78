// The string type of the whole system, and the one ASCII upper-case rule.
#pragma once

#include <string>

// A text: bytes shown through code page 437, passed by value.
using Text = std::string;

// Letters "a" to "z" become capitals; every other value (accented letters, scan
// codes, control keys) stays as it is. Keys and answers are compared this way.
constexpr int UpperCaseAscii(int ch) { return (ch >= 'a' && ch <= 'z') ? ch - 'a' + 'A' : ch; }
