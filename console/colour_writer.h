// The colour-code writer: a backtick and a code character in a text switch the
// foreground colour from that point on. The colour stays in force after the call.
#pragma once

#include <cstdint>

#include "console/services.h"

// Code character -> colour number for SetColour, or -1 where the character is no code.
struct ColourCodeTable {
  std::int16_t colour[256];
};

extern const ColourCodeTable kEditorColourCodes;     // has "b", red blinking
extern const ColourCodeTable kInstallerColourCodes;  // the same without "b"

// The table of the running program; each program sets its own once at start.
void UseColourCodeTable(const ColourCodeTable& table);

// The text with its codes applied, then a line end.
void WriteColourLine(Text text);
// The same without the line end: the cursor stays right after the text.
void WriteColour(Text text);
