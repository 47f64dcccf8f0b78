// The terminal profile: what set-up decides once about the terminal the console
// speaks to. The renderer draws by it and the set-up asks the terminal by it; only
// the terminal's answer about its background, whenever it comes, changes it later.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/charset/char_sets.h"

struct TerminalProfile {
  CharSet set = CharSet::kUtf8;  // what the terminal speaks, both ways
  bool bold_brights = false;     // bright colours as bold and the base colour (SGR 1;3x), no SGR 90-97
  bool ask_background = true;    // its background colour is asked (OSC 11), and the answer counts
  bool on_black = false;         // every cell written or cleared on black (SGR 40)
  // Its erases and scrolls fill cells with the background in force ("bce"); where
  // they keep the default one, cells on black are cleared by writing spaces.
  bool background_erase = true;
  bool direct_colour = false;      // the PC's own colours, the VGA palette's values (SGR 38;2 and 48;2)
  bool ask_direct_colour = false;  // whether it shows any colour is asked (XTGETTCAP "RGB")
  bool ask_keyboard = false;       // the progressive keyboard protocol is asked for (CSI ? u)
  // It told of a light background (its answer, or COLORFGBG outside a multiplexer):
  // drawn on black, the cursor gets a colour of its own, as the terminal's own may be
  // the black of the cells under it.
  bool light = false;
};

// What the environment and the command line tell of the terminal before it is asked
// anything.
struct TerminalFacts {
  std::string_view term = {};           // TERM
  CharSet locale_set = CharSet::kUtf8;  // the locale's character set
  std::string_view colorfgbg = {};      // COLORFGBG; empty where it is not set
  bool on_black_asked = false;          // --on-black
  bool multiplexer = false;             // TMUX or STY set: inside tmux or GNU screen
  std::string_view colorterm = {};      // COLORTERM: "truecolor" or "24bit" where it shows any colour
  bool terminal_palette_asked = false;  // --terminal-palette: the 16 colours by the terminal's palette
};

// True for the TERM of a BBS terminal (syncterm, ansi-bbs, pcansi...), which shows
// code page 437 whatever the locale says.
bool IsBbsTerminal(std::string_view term);

// True for the TERM of a terminal of eight colours (the VT family from the VT100 on,
// "ansi" and its variants, the BSD consoles): it ignores SGR 90-97, and shows bold
// in the bright colour. The xterm, screen, tmux, rxvt and linux families show 16.
bool IsEightColourTerminal(std::string_view term);

// True for the TERM of a terminal whose erases and scrolls keep the default
// background whatever background is in force: GNU screen (unless its TERM says
// "-bce"), tmux, the VT family, "ansi" and the few others whose terminfo entries lack
// "bce".
bool ErasesKeepTheDefaultBackground(std::string_view term);

// True for the TERM of a terminal that cannot place its cursor: "dumb" (an editor's
// shell buffer), the hard-copy ones. Full screens are not drawn there at all.
bool CannotPlaceTheCursor(std::string_view term);

// True for the TERM of a system console (the Linux console, the BSD ones): it has a
// palette of its own and no device control strings, so it is not asked for any colour.
bool IsSystemConsole(std::string_view term);

enum class Background : std::uint8_t { kUnknown, kDark, kLight };

// What COLORFGBG ("fg;bg" or "fg;other;bg", as rxvt and others set it) says of the
// background: light for 7 or 9 to 15, dark for the other colours, unknown where it
// says nothing (unset, "default", malformed).
Background ColorFgBgBackground(std::string_view colorfgbg);

// The profile before the terminal has answered:
// - --on-black: drawn on black, and the background is not asked.
// - A BBS terminal speaks code page 437; one that speaks code page 437 is a PC's:
//   bright colours are bold there, and it is not asked its background (it draws on
//   black, and may show an unknown command as text).
// - Any other is asked, and until it answers COLORFGBG decides: on black unless it
//   tells a dark background. A background nobody tells of is drawn on black, the PC's
//   own, so that no colour can vanish on it. Inside a multiplexer COLORFGBG counts for
//   nothing: it was inherited from whatever terminal started the multiplexer's server,
//   not the one the window is shown on now.
// - Bright colours are bold on terminals of eight colours too.
// - TERM tells whether erases fill with the background in force.
// - The PC's own colours go out as 24-bit values where COLORTERM says the terminal
//   shows any colour; elsewhere it is asked once it has answered another question,
//   save a PC's terminal, one of eight colours and a system console.
//   --terminal-palette keeps the terminal's palette.
// - The progressive keyboard protocol is asked for where it may be spoken: not of a
//   PC's terminal, one of eight colours or a system console (an ANSI.SYS-like one
//   might take CSI ? u for "restore the cursor").
TerminalProfile DecideTerminalProfile(const TerminalFacts& facts);

// The profile of the process's terminal: TERM, the locale's set, COLORFGBG, TMUX and
// STY, COLORTERM, and the --on-black and --terminal-palette options.
TerminalProfile ProcessTerminalProfile(bool on_black_asked, bool terminal_palette_asked);

// The terminal's answer to the background question, 0 to 65535 a component: on a
// light background the program draws on black, as the PC did; on a dark one it does
// not, whatever COLORFGBG said. An answer to a question not asked counts for nothing.
// True when it changed the profile: every cell drawn must then be drawn again.
bool TakeBackgroundAnswer(TerminalProfile& profile, std::uint16_t red, std::uint16_t green, std::uint16_t blue);

// The terminal's answer that it shows any colour: the PC's own colours from now on.
// True when it changed the profile: every cell drawn must then be drawn again.
bool TakeDirectColourAnswer(TerminalProfile& profile);
