// The terminal profile: what TERM, the locale, COLORFGBG and --on-black decide, and
// the background's answer.

#include "console/terminal/terminal_profile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row pairs the facts with the profile they must give, and only the five fields set in the
// rows are compared. The direct-colour, keyboard and light fields have a table of their own in the
// next test.
TEST(TerminalProfile, FromTheEnvironmentAndTheOption) {
  const struct {
    // The rows fill this by position, so its members' order matters: a fifth value is the
    // multiplexer flag. {"tmux-256color", kUtf8, "15;0", false, true} reads as --on-black not
    // given, inside a multiplexer, and so the dark "15;0" is passed over and the profile starts on
    // black.
    TerminalFacts facts;      // TERM, locale's set, COLORFGBG, --on-black
    TerminalProfile profile;  // set, bold brights, background asked, on black, erases in the background
  } cases[] = {
      // Nobody tells of the background until the terminal answers: on black.
      {{"xterm-256color", CharSet::kUtf8}, {CharSet::kUtf8, false, true, true, true}},
      {{"xterm", CharSet::kLatin1}, {CharSet::kLatin1, false, true, true, true}},
      {{"linux", CharSet::kAscii}, {CharSet::kAscii, false, true, true, true}},
      {{"", CharSet::kUtf8}, {CharSet::kUtf8, false, true, true, true}},
      {{"xterm", CharSet::kUtf8, "default;default"}, {CharSet::kUtf8, false, true, true, true}},
      // Code page 437: a PC's terminal, by the locale or by a BBS client's name.
      {{"xterm", CharSet::kCp437}, {CharSet::kCp437, true, false, false, true}},
      {{"syncterm", CharSet::kUtf8}, {CharSet::kCp437, true, false, false, true}},
      {{"ansi-bbs", CharSet::kAscii}, {CharSet::kCp437, true, false, false, false}},
      {{"pcansi-25", CharSet::kLatin1}, {CharSet::kCp437, true, false, false, false}},
      {{"ansi.sys", CharSet::kUtf8}, {CharSet::kCp437, true, false, false, false}},
      // Eight colours: brights bold, the locale's set, asked as any other.
      {{"vt102", CharSet::kUtf8}, {CharSet::kUtf8, true, true, true, false}},
      {{"ansi", CharSet::kAscii}, {CharSet::kAscii, true, true, true, false}},
      // COLORFGBG until the terminal answers; not for a terminal that is not asked.
      {{"rxvt-unicode", CharSet::kUtf8, "0;default;15"}, {CharSet::kUtf8, false, true, true, true}},
      {{"xterm", CharSet::kUtf8, "15;0"}, {CharSet::kUtf8, false, true, false, true}},
      {{"rxvt-unicode-256color", CharSet::kUtf8, "7;default;0"}, {CharSet::kUtf8, false, true, false, true}},
      {{"syncterm", CharSet::kUtf8, "0;15"}, {CharSet::kCp437, true, false, false, true}},
      // Inside tmux or GNU screen COLORFGBG is the server's, inherited: on black until
      // the terminal answers.
      {{"tmux-256color", CharSet::kUtf8, "15;0", false, true}, {CharSet::kUtf8, false, true, true, false}},
      {{"screen-256color-bce", CharSet::kUtf8, "15;default;0", false, true}, {CharSet::kUtf8, false, true, true, true}},
      {{"xterm-256color", CharSet::kUtf8, "0;15", false, true}, {CharSet::kUtf8, false, true, true, true}},
      // Erases that keep the default background.
      {{"screen", CharSet::kUtf8}, {CharSet::kUtf8, false, true, true, false}},
      {{"screen.xterm-256color", CharSet::kUtf8, "15;0"}, {CharSet::kUtf8, false, true, false, false}},
      {{"screen-256color-bce", CharSet::kUtf8}, {CharSet::kUtf8, false, true, true, true}},
      // --on-black: on black, and nothing to ask.
      {{"tmux-256color", CharSet::kUtf8, "", true}, {CharSet::kUtf8, false, false, true, false}},
      {{"xterm", CharSet::kUtf8, "15;0", true}, {CharSet::kUtf8, false, false, true, true}},
      {{"syncterm", CharSet::kUtf8, "", true}, {CharSet::kCp437, true, false, true, true}},
  };
  // EXPECT rather than ASSERT in the loop: a wrong field is reported with its row's name, and the
  // other fields and rows are still checked.
  for (const auto& c : cases) {
    std::string name = std::string(c.facts.term) + " COLORFGBG=" + std::string(c.facts.colorfgbg) +
                       (c.facts.on_black_asked ? " --on-black" : "") + (c.facts.multiplexer ? " in a multiplexer" : "");
    TerminalProfile p = DecideTerminalProfile(c.facts);
    EXPECT_EQ(p.set, c.profile.set) << name;
    EXPECT_EQ(p.bold_brights, c.profile.bold_brights) << name;
    EXPECT_EQ(p.ask_background, c.profile.ask_background) << name;
    EXPECT_EQ(p.on_black, c.profile.on_black) << name;
    EXPECT_EQ(p.background_erase, c.profile.background_erase) << name;
  }
}

// The questions asked and the PC's own colours: by COLORTERM, never for a terminal of
// eight colours, a PC's or a system console, nor with --terminal-palette; a light
// background told by COLORFGBG outside a multiplexer, also with --on-black.
TEST(TerminalProfile, ColoursAndQuestions) {
  // Most rows name the members they set, since the facts of interest here do not stand next to
  // each other; a member left out keeps its default.
  const struct {
    TerminalFacts facts;
    // No row expects both direct and ask_direct: once COLORTERM says "truecolor" or "24bit" there
    // is nothing left to ask, while "yes" tells nothing and leaves the question open. The linux
    // console is not asked, yet its COLORTERM still counts; for vt220 the same "truecolor" is
    // ignored.
    bool direct, ask_direct, ask_keyboard, light;
  } cases[] = {
      {{"xterm-256color", CharSet::kUtf8}, false, true, true, false},
      {{.term = "xterm-256color", .colorterm = "truecolor"}, true, false, true, false},
      {{.term = "foot", .colorterm = "24bit"}, true, false, true, false},
      {{.term = "xterm", .colorterm = "yes"}, false, true, true, false},
      {{.term = "xterm", .colorterm = "truecolor", .terminal_palette_asked = true}, false, false, true, false},
      {{.term = "vt220", .colorterm = "truecolor"}, false, false, false, false},
      {{.term = "ansi"}, false, false, false, false},
      {{.term = "syncterm", .colorfgbg = "0;15"}, false, false, false, false},
      {{.term = "linux", .colorterm = "truecolor"}, true, false, false, false},
      {{.term = "linux"}, false, false, false, false},
      {{.term = "rxvt-unicode-256color", .colorfgbg = "0;default;15"}, false, true, true, true},
      {{.term = "xterm", .colorfgbg = "0;15", .on_black_asked = true}, false, true, true, true},
      {{.term = "tmux-256color", .colorfgbg = "0;15", .multiplexer = true}, false, true, true, false},
  };
  for (const auto& c : cases) {
    const std::string name = std::string(c.facts.term) + " COLORTERM=" + std::string(c.facts.colorterm) +
                             " COLORFGBG=" + std::string(c.facts.colorfgbg) +
                             (c.facts.terminal_palette_asked ? " --terminal-palette" : "");
    const TerminalProfile p = DecideTerminalProfile(c.facts);
    EXPECT_EQ(p.direct_colour, c.direct) << name;
    EXPECT_EQ(p.ask_direct_colour, c.ask_direct) << name;
    EXPECT_EQ(p.ask_keyboard, c.ask_keyboard) << name;
    EXPECT_EQ(p.light, c.light) << name;
  }
  // With no COLORTERM and no --terminal-palette this profile has the direct-colour question open,
  // which the next calls need: the first answer turns direct colour on and returns true, a repeat
  // returns false.
  TerminalProfile asked = DecideTerminalProfile({"xterm", CharSet::kUtf8});
  EXPECT_TRUE(TakeDirectColourAnswer(asked));
  EXPECT_TRUE(asked.direct_colour);
  EXPECT_FALSE(TakeDirectColourAnswer(asked)) << "once";
  TerminalProfile unasked = DecideTerminalProfile({.term = "xterm", .terminal_palette_asked = true});
  EXPECT_FALSE(TakeDirectColourAnswer(unasked));
  EXPECT_FALSE(unasked.direct_colour) << "an answer to a question not asked counts for nothing";
  // The same profile goes on to the background's answers. Unlike the direct-colour answer, these
  // are not used up by the first: white makes it light, and the black that follows takes that
  // back.
  TakeBackgroundAnswer(asked, 0xFFFF, 0xFFFF, 0xFFFF);
  EXPECT_TRUE(asked.light);
  TakeBackgroundAnswer(asked, 0, 0, 0);
  EXPECT_FALSE(asked.light) << "the answer decides, whenever it comes";
}

// Four independent tests of a TERM name, each given names it must take and names it must refuse.
// The refused ones include near misses, so a looser match on a prefix or a substring shows up
// here.
TEST(TerminalProfile, TerminalsByName) {
  for (const char* term : {"syncterm", "ansi-bbs", "pcansi", "pcansi-25", "ansi.sys"})
    EXPECT_TRUE(IsBbsTerminal(term)) << term;
  // Plain "ansi" is refused although "ansi-bbs" and "ansi.sys" are taken: it counts as a terminal
  // of eight colours and keeps the locale's character set instead of code page 437.
  for (const char* term : {"xterm-256color", "ansi", "screen", "linux", "dumb", ""})
    EXPECT_FALSE(IsBbsTerminal(term)) << term;
  for (const char* term : {"vt100", "vt102", "vt220", "vt320", "vt420", "vt525", "vt100-am", "vt220-8bit", "ansi",
                           "ansi80x25", "ansi-m", "cons25", "wsvt25"})
    EXPECT_TRUE(IsEightColourTerminal(term)) << term;
  // "vt1000" starts with "vt100" and "vte" with "vt", so comparing the first letters alone would
  // wrongly take them.
  for (const char* term : {"xterm", "xterm-color", "xterm-256color", "screen", "screen-256color", "tmux-256color",
                           "rxvt", "rxvt-unicode-256color", "linux", "vt52", "vt1000", "vte", "dumb", ""})
    EXPECT_FALSE(IsEightColourTerminal(term)) << term;
  // By their terminfo entries, which lack "bce".
  for (const char* term : {"screen", "screen-256color", "screen.xterm-256color", "screen-w", "tmux", "tmux-256color",
                           "vt100", "vt220", "ansi", "cygwin", "mach-color", "xterm-color", "xterm-r6"})
    EXPECT_TRUE(ErasesKeepTheDefaultBackground(term)) << term;
  // A "-bce" ending outweighs the family name: "screen" is in the list above, "screen-bce" in this
  // one. The profile's background_erase has the opposite sense, false for "screen" and true for
  // "screen-256color-bce".
  for (const char* term : {"screen-bce", "screen-256color-bce", "xterm", "xterm-256color", "rxvt-unicode-256color",
                           "st-256color", "linux", "putty", "konsole", "vte-256color", "mlterm", "cons25", ""})
    EXPECT_FALSE(ErasesKeepTheDefaultBackground(term)) << term;
  for (const char* term : {"dumb", "dumb-emacs-ansi", "emacs", "glasstty", "tty33"})
    EXPECT_TRUE(CannotPlaceTheCursor(term)) << term;
  // "emacs" alone cannot place the cursor but "emacs-color" can, so that name must not be matched
  // as a prefix.
  for (const char* term : {"xterm", "linux", "vt100", "ansi", "screen", "unknown", "network", "emacs-color", ""})
    EXPECT_FALSE(CannotPlaceTheCursor(term)) << term;
}

// The background is the last of two or three fields, the foreground the first; in "15;default;0"
// the 0 decides.
TEST(TerminalProfile, ColorFgBgTellsTheBackground) {
  for (const char* value : {"0;15", "0;7", "0;9", "0;12", "0;default;15", "default;default;7"})
    EXPECT_EQ(ColorFgBgBackground(value), Background::kLight) << value;
  // Light and dark do not part at one number: 7 is light, 8 is dark, 9 is light again.
  for (const char* value : {"15;0", "7;8", "15;default;0", "0;6"})
    EXPECT_EQ(ColorFgBgBackground(value), Background::kDark) << value;
  // Anything not exactly understood is unknown rather than guessed: a single field, four fields, a
  // number past 15, a leading zero as in "015", or trailing letters as in "1x".
  for (const char* value : {"", "0;default", "default;default", "15", "0;15;15;15", "0;16", "0;015", "0;1x", "0;"})
    EXPECT_EQ(ColorFgBgBackground(value), Background::kUnknown) << value;
}

// The answer decides whenever it comes, over COLORFGBG; unasked, it counts for nothing.
TEST(TerminalProfile, TheBackgroundsAnswer) {
  // The channels do not weigh the same. Pure green must count as light and magenta as dark, though
  // magenta has two full channels to green's one; a plain average would rank them the other way
  // round.
  const struct {
    std::uint16_t red, green, blue;
    bool on_black;
  } cases[] = {
      {0xFFFF, 0xFFFF, 0xFFFF, true},  {0xE0E0, 0xE0E0, 0xD0D0, true},  {0x0000, 0xFFFF, 0x0000, true},
      {0x0000, 0x0000, 0x0000, false}, {0x2E2E, 0x3434, 0x3636, false}, {0xFFFF, 0x0000, 0xFFFF, false},
  };
  for (const auto& c : cases) {
    // Each colour is tried from both starting states, because the result tells whether on_black
    // changed, not what it became: white returns true when it was false, and false when it was
    // already true.
    for (bool before : {false, true}) {
      // A fresh profile for each try, so no earlier answer carries over. The checks rely on a
      // default-made profile accepting a background answer.
      TerminalProfile p;
      p.on_black = before;  // as COLORFGBG said
      EXPECT_EQ(TakeBackgroundAnswer(p, c.red, c.green, c.blue), before != c.on_black) << c.red << " changed";
      EXPECT_EQ(p.on_black, c.on_black) << c.red << "/" << c.green << "/" << c.blue;
    }
  }
  // Both profiles below have no background question open, and each gets the answer that would flip
  // it if it counted: black for the one held on black, white for the one that is not.
  TerminalProfile forced = DecideTerminalProfile({.on_black_asked = true});
  EXPECT_FALSE(TakeBackgroundAnswer(forced, 0, 0, 0));
  EXPECT_TRUE(forced.on_black) << "--on-black whatever comes";
  TerminalProfile pc = DecideTerminalProfile({"syncterm", CharSet::kUtf8});
  EXPECT_FALSE(TakeBackgroundAnswer(pc, 0xFFFF, 0xFFFF, 0xFFFF));
  EXPECT_FALSE(pc.on_black);
}

}  // namespace
