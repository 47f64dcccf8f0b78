// The terminal profile: what set-up decides once about the terminal the console
// speaks to. The renderer draws by it and the set-up asks the terminal by it.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/char_sets.h"

struct TerminalProfile {
  CharSet set = CharSet::kUtf8;  // what the terminal speaks, both ways
  bool bold_brights = false;     // bright colours as bold and the base colour (SGR 1;3x), no SGR 90-97
  bool ask_background = true;    // its background colour is asked at start (OSC 11)
  bool on_black = false;         // every cell written or cleared on black (SGR 40)
};

// What the environment tells of the terminal before it is asked anything.
struct TerminalFacts {
  std::string_view term;                // TERM
  CharSet locale_set = CharSet::kUtf8;  // the locale's character set
};

// True for the TERM of a BBS terminal (syncterm, ansi-bbs, pcansi...), which shows
// code page 437 whatever the locale says.
bool IsBbsTerminal(std::string_view term);

// The profile before the terminal has answered. A BBS terminal speaks code page 437.
// A terminal that speaks code page 437 is a PC's: bright colours are bold there, and
// it is not asked its background (it draws on black, and may show an unknown
// command as text).
TerminalProfile DecideTerminalProfile(const TerminalFacts& facts);

// The profile of the process's terminal: TERM and the locale's set.
TerminalProfile ProcessTerminalProfile();

// The terminal's answer to the background question, 0 to 65535 a component: on a
// light background the program draws on black, as the PC did.
void TakeBackgroundAnswer(TerminalProfile& profile, std::uint16_t red, std::uint16_t green, std::uint16_t blue);
