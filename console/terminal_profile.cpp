// The terminal profile: the decision from TERM and the locale, and the background's answer.

#include "console/terminal_profile.h"

#include <cstdlib>

bool IsBbsTerminal(std::string_view term) {
  static const char* const kNames[] = {"syncterm", "ansi-bbs", "pcansi", "ansi.sys", "ansisys"};
  for (const char* name : kNames)
    if (term.substr(0, std::string_view(name).size()) == name) return true;
  return false;
}

TerminalProfile DecideTerminalProfile(const TerminalFacts& facts) {
  TerminalProfile p;
  p.set = IsBbsTerminal(facts.term) ? CharSet::kCp437 : facts.locale_set;
  const bool pc_terminal = p.set == CharSet::kCp437;
  p.bold_brights = pc_terminal;
  p.ask_background = !pc_terminal;
  return p;
}

TerminalProfile ProcessTerminalProfile() {
  const char* term = std::getenv("TERM");
  return DecideTerminalProfile({term ? term : "", LocaleCharSet()});
}

// ---- The terminal's answer ---------------------------------------------------------

namespace {

// Light when its luminance is above the middle of the scale.
bool IsLightColour(long red, long green, long blue) {
  return 2126 * red + 7152 * green + 722 * blue > 10000L * 65535 / 2;
}

}  // namespace

void TakeBackgroundAnswer(TerminalProfile& profile, std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
  profile.on_black = IsLightColour(red, green, blue);
}
