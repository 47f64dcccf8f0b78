// A reader of what the programs send to the terminal: every byte must be a glyph of
// code page 437 in the terminal's character set, a carriage return, a line feed, a
// bell, or one of the few escape sequences the renderer itself writes. Anything else
// would be a text byte reaching the terminal as a command.
#pragma once

#include <string>
#include <string_view>

#include "console/charset/char_sets.h"

struct OutputRules {
  int cols = 80;  // cursor placements must stay inside the window
  int rows = 25;
  // A whole run of a program: the background and cursor questions may open it and
  // the attribute reset and cursor show may end it.
  bool whole_run = false;
  CharSet set = CharSet::kUtf8;  // the glyph bytes it may hold
  bool bold_brights = false;     // bright colours as bold (1, 22) with 30-37, never 90-97
};

// Empty when the output keeps to the rules, else what broke them and where.
std::string ForeignOutput(std::string_view out, const OutputRules& rules);
