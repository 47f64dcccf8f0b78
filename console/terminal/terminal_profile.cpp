// The terminal profile: the decision from TERM, the locale, COLORFGBG and --on-black,
// and the background's answer.

#include "console/terminal/terminal_profile.h"

#include <cstdlib>

// ---- Terminal names -----------------------------------------------------------------

namespace {

// A name shorter than the prefix is no special case: substr clamps the length, and the shorter
// piece compares unequal.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EnvironmentEmpty(const char* name) {
  const char* value = std::getenv(name);
  return !value || !*value;
}

// "vt100" to "vt525" and their variants ("vt100-am", "vt220-8bit"), not "vt52".
bool IsVtFromTheVt100On(std::string_view term) {
  // At least five characters, so that the indexes 2 to 4 below stay inside the name.
  if (term.size() < 5 || !StartsWith(term, "vt")) return false;
  if (term[2] < '1' || term[2] > '5' || !IsDigit(term[3]) || !IsDigit(term[4])) return false;
  // A sixth character may follow but not a digit: "vt100-am" passes, "vt1000" does not.
  return term.size() == 5 || !IsDigit(term[5]);
}

}  // namespace

bool IsBbsTerminal(std::string_view term) {
  static const char* const kNames[] = {"syncterm", "ansi-bbs", "pcansi", "ansi.sys", "ansisys"};
  for (const char* name : kNames)
    if (StartsWith(term, name)) return true;
  return false;
}

bool IsEightColourTerminal(std::string_view term) {
  static const char* const kNames[] = {"ansi", "cons25", "wsvt25"};
  for (const char* name : kNames)
    if (StartsWith(term, name)) return true;
  return IsVtFromTheVt100On(term);
}

bool ErasesKeepTheDefaultBackground(std::string_view term) {
  // Every "screen" name is settled here by its ending: "screen-256color" gives true,
  // "screen-256color-bce" false.
  if (StartsWith(term, "screen")) return !term.ends_with("-bce");
  static const char* const kFamilies[] = {"tmux", "ansi",        "pcansi",     "cygwin",   "mach",
                                          "sun",  "xterm-color", "xterm-mono", "xterm-r5", "xterm-r6"};
  for (const char* name : kFamilies)
    if (StartsWith(term, name)) return true;
  return IsVtFromTheVt100On(term);
}

bool CannotPlaceTheCursor(std::string_view term) {
  // "dumb" counts as a prefix, so its variants match too; the names below must match whole.
  if (StartsWith(term, "dumb")) return true;
  static const char* const kNames[] = {"emacs", "glasstty", "lpr", "printer", "tty33", "tty35", "tty37", "tty43"};
  for (const char* name : kNames)
    if (term == name) return true;
  return false;
}

bool IsSystemConsole(std::string_view term) {
  static const char* const kNames[] = {"linux", "cons25", "wsvt25", "pccon"};
  for (const char* name : kNames)
    if (StartsWith(term, name)) return true;
  return false;
}

// ---- COLORFGBG ------------------------------------------------------------------------

Background ColorFgBgBackground(std::string_view colorfgbg) {
  // One more than the semicolons: "15;0" has two fields, "15;default;0" three, and an empty string
  // one, which is refused.
  size_t fields = 1;
  for (char c : colorfgbg) fields += c == ';';
  if (fields != 2 && fields != 3) return Background::kUnknown;
  std::string_view bg = colorfgbg.substr(colorfgbg.rfind(';') + 1);
  // Two characters at most also keep the sum below from overflowing, whatever the variable holds.
  if (bg.empty() || bg.size() > 2) return Background::kUnknown;
  int colour = 0;
  for (char c : bg) {
    if (!IsDigit(c)) return Background::kUnknown;
    colour = colour * 10 + (c - '0');
  }
  if (colour > 15) return Background::kUnknown;
  // Light are 7 and 9 to 15; 8, the dark grey, counts as dark. So "0;15" gives light and "15;0"
  // dark.
  return colour == 7 || colour >= 9 ? Background::kLight : Background::kDark;
}

// ---- The decision ---------------------------------------------------------------------

TerminalProfile DecideTerminalProfile(const TerminalFacts& facts) {
  TerminalProfile p;
  // A BBS terminal's name outweighs the locale.
  p.set = IsBbsTerminal(facts.term) ? CharSet::kCp437 : facts.locale_set;
  const bool pc_terminal = p.set == CharSet::kCp437;
  p.bold_brights = pc_terminal || IsEightColourTerminal(facts.term);
  const Background told =
      pc_terminal || facts.multiplexer ? Background::kUnknown : ColorFgBgBackground(facts.colorfgbg);
  p.light = told == Background::kLight;
  // The user's word is final: with the question off, TakeBackgroundAnswer changes nothing later.
  if (facts.on_black_asked) {
    p.ask_background = false;
    p.on_black = true;
  } else {
    p.ask_background = !pc_terminal;
    // Unknown is treated like light until the terminal answers; only a background told to be dark
    // starts with on_black false. A code page 437 terminal is not asked and gets false as well.
    p.on_black = p.ask_background && told != Background::kDark;
  }
  p.background_erase = !ErasesKeepTheDefaultBackground(facts.term);
  const bool any_colour_possible = !facts.terminal_palette_asked && !p.bold_brights;
  p.direct_colour = any_colour_possible && (facts.colorterm == "truecolor" || facts.colorterm == "24bit");
  // Asked only while the answer is still open: not when COLORTERM has settled it, nor when direct
  // colour is ruled out.
  p.ask_direct_colour = any_colour_possible && !p.direct_colour && !IsSystemConsole(facts.term);
  p.ask_keyboard = !p.bold_brights && !IsSystemConsole(facts.term);
  return p;
}

TerminalProfile ProcessTerminalProfile(bool on_black_asked, bool terminal_palette_asked) {
  const char* term = std::getenv("TERM");
  const char* colorfgbg = std::getenv("COLORFGBG");
  const char* colorterm = std::getenv("COLORTERM");
  const bool multiplexer = !EnvironmentEmpty("TMUX") || !EnvironmentEmpty("STY");
  // An unset variable becomes an empty string, since no string can be built from a null pointer.
  // The values go in by position, so their order must stay that of the members of TerminalFacts.
  return DecideTerminalProfile({term ? term : "", LocaleCharSet(), colorfgbg ? colorfgbg : "", on_black_asked,
                                multiplexer, colorterm ? colorterm : "", terminal_palette_asked});
}

// ---- The terminal's answer ---------------------------------------------------------

namespace {

// Light when its luminance is above the middle of the scale.
bool IsLightColour(long red, long green, long blue) {
  // The weights add up to 10000, so white gives 10000 * 65535 and the limit is half of that. Full
  // green alone (7152) is light, full red alone (2126) dark.
  return 2126 * red + 7152 * green + 722 * blue > 10000L * 65535 / 2;
}

}  // namespace

// True only when on_black flips, so a repeated answer gives false. Starting from unknown, on_black
// is true: a black answer turns it off and returns true, a white one returns false, though light
// is updated in both cases.
bool TakeBackgroundAnswer(TerminalProfile& profile, std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
  if (!profile.ask_background) return false;
  const bool on_black = IsLightColour(red, green, blue);
  profile.light = on_black;
  if (on_black == profile.on_black) return false;
  profile.on_black = on_black;
  return true;
}

bool TakeDirectColourAnswer(TerminalProfile& profile) {
  // Only the first answer to a question that was asked counts; a second one finds direct_colour
  // set and gives false.
  if (!profile.ask_direct_colour || profile.direct_colour) return false;
  profile.direct_colour = true;
  return true;
}
