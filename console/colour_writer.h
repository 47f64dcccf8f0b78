// The colour-code writer: a backtick and a code character in a text switch the
// foreground colour from that point on. The colour stays in force after the call.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "console/text.h"

// Code character -> colour number for SetColour, or -1 where the character is no code.
struct ColourCodeTable {
  std::int16_t colour[256];
};

struct ColourCode {
  char code;
  int colour;
};

// A program's table from its codes; every other character is no code.
constexpr ColourCodeTable MakeColourCodeTable(std::initializer_list<ColourCode> codes) {
  ColourCodeTable t{};
  for (auto& c : t.colour) c = -1;
  for (const ColourCode& c : codes) t.colour[static_cast<unsigned char>(c.code)] = static_cast<std::int16_t>(c.colour);
  return t;
}

// The text with its codes applied (the table the program gave at set-up), then a line end.
void WriteColourLine(std::string text);
// The same without the line end: the cursor stays right after the text.
void WriteColour(std::string text);
