// The terminal profile: what TERM and the locale decide, and the background's answer.

#include "console/terminal_profile.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalProfile, FromTermAndTheLocale) {
  const struct {
    const char* term;
    CharSet locale_set;
    TerminalProfile profile;  // set, bold brights, background asked, on black
  } cases[] = {
      {"xterm-256color", CharSet::kUtf8, {CharSet::kUtf8, false, true, false}},
      {"xterm", CharSet::kLatin1, {CharSet::kLatin1, false, true, false}},
      {"linux", CharSet::kAscii, {CharSet::kAscii, false, true, false}},
      {"xterm", CharSet::kCp437, {CharSet::kCp437, true, false, false}},  // an IBM437 locale
      {"syncterm", CharSet::kUtf8, {CharSet::kCp437, true, false, false}},
      {"ansi-bbs", CharSet::kAscii, {CharSet::kCp437, true, false, false}},
      {"pcansi-25", CharSet::kLatin1, {CharSet::kCp437, true, false, false}},
      {"ansi.sys", CharSet::kUtf8, {CharSet::kCp437, true, false, false}},
      {"", CharSet::kUtf8, {CharSet::kUtf8, false, true, false}},
  };
  for (const auto& c : cases) {
    TerminalProfile p = DecideTerminalProfile({c.term, c.locale_set});
    EXPECT_EQ(p.set, c.profile.set) << c.term;
    EXPECT_EQ(p.bold_brights, c.profile.bold_brights) << c.term;
    EXPECT_EQ(p.ask_background, c.profile.ask_background) << c.term;
    EXPECT_EQ(p.on_black, c.profile.on_black) << c.term;
  }
}

TEST(TerminalProfile, BbsTerminalsByName) {
  for (const char* term : {"syncterm", "ansi-bbs", "pcansi", "pcansi-25", "ansi.sys"}) EXPECT_TRUE(IsBbsTerminal(term)) << term;
  for (const char* term : {"xterm-256color", "ansi", "screen", "linux", "dumb", ""}) EXPECT_FALSE(IsBbsTerminal(term)) << term;
}

TEST(TerminalProfile, ALightBackgroundDrawsOnBlack) {
  const struct {
    std::uint16_t red, green, blue;
    bool on_black;
  } cases[] = {
      {0xFFFF, 0xFFFF, 0xFFFF, true}, {0xE0E0, 0xE0E0, 0xD0D0, true}, {0x0000, 0xFFFF, 0x0000, true},
      {0x0000, 0x0000, 0x0000, false}, {0x2E2E, 0x3434, 0x3636, false}, {0xFFFF, 0x0000, 0xFFFF, false},
  };
  for (const auto& c : cases) {
    TerminalProfile p;
    TakeBackgroundAnswer(p, c.red, c.green, c.blue);
    EXPECT_EQ(p.on_black, c.on_black) << c.red << "/" << c.green << "/" << c.blue;
  }
}

}  // namespace
