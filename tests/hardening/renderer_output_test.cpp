// The output reader the hardening tests rely on: it takes what the renderer writes
// and refuses anything else.

#include <gtest/gtest.h>

#include "tests/hardening/renderer_output.h"

namespace {

TEST(RendererOutput, TakesTheRenderersOwnBytes) {
  const char* accepted[] = {
      "\x1b[H\x1b[2J",
      "\x1b[25H",
      "\x1b[3;12H",
      "\x1b[C",
      "\x1b[12D",
      "\x1b[K",
      "\x1b[0;92mA\x1b[5;31mB\x1b[25m\x1b[97m",
      "\r\n\a",
      "plain text",
      "\xe2\x98\xba\xc3\xa9\xe2\x96\x91",  // glyphs of bytes 1, 0x82 and 0xB0
  };
  for (const char* out : accepted) EXPECT_EQ(ForeignOutput(out, {80, 25, false}), "") << ::testing::PrintToString(out);
  EXPECT_EQ(ForeignOutput("\x1b[6nhello\x1b[0m\x1b[?25h", {80, 25, true}), "") << "a whole run's start and end";
  EXPECT_EQ(ForeignOutput("\x1b]11;?\x07\x1b[6n\x1b[?25l\x1b[0;40;97mA\x1b[H\x1b[?25h", {80, 25, true}), "")
      << "the background question first, a frame with the cursor hidden, on black";
  EXPECT_EQ(
      ForeignOutput("\x1b]11;?\x07\x1b[?u\x1b[6n\x1b]12;rgb:aa/aa/aa\x07\x1b[>1u\x1bP+q524742\x1b\\\x1b]12;?\x07\x1b[6n"
                    "\x1b[0;48;2;0;0;0;38;2;170;85;0mA\x1b[38;2;255;255;255mB\x1b[<u\x1b]112\x07\x1b]12;rgb:0000/ffff/"
                    "00a0\x07\x1b[0m",
                    {80, 25, true}),
      "")
      << "every question, the cursor coloured and the keyboard protocol's flags pushed, the PC's own colours";
  const struct {
    const char* out;
    CharSet set;
    bool bold_brights;
  } in_sets[] = {
      {"\xe9\xa0\xff", CharSet::kLatin1, false},
      {"\xbd\xa4", CharSet::kLatin9, false},
      {"\x1b[0;1;33m\x82\x9b\xb0\x1b[22;34m\xdb", CharSet::kCp437, true},
      {"\x1b[0;1;33m\xe2\x96\x91\x1b[22m", CharSet::kUtf8, true},  // an eight-colour terminal
      {"+-|#?", CharSet::kAscii, false},
  };
  for (const auto& c : in_sets)
    EXPECT_EQ(ForeignOutput(c.out, {80, 25, false, c.set, c.bold_brights}), "") << ::testing::PrintToString(c.out);
}

TEST(RendererOutput, RefusesAnythingElse) {
  const struct {
    const char* out;
    OutputRules rules;
  } refused[] = {
      {"\x1b", {}},                                                         // a lone escape
      {"\x1b]0;title\a", {}},                                               // another kind of sequence
      {"\x1b[1m", {}},                                                      // bold: not one of ours
      {"\x1b[38;5;1m", {}},                                                 // another palette
      {"\x1b[38;2;205;205;0m", {}},                                         // a colour not the PC's
      {"\x1b[48;2;0;0;170m", {}},                                           // a background not black
      {"\x1b[38;2;170;85m", {}},                                            // a colour cut short
      {"\x1b[0;1;38;2;170;85;0m", {80, 25, false, CharSet::kCp437, true}},  // not where brights are bold
      {"x\x1b[?u", {80, 25, true}},                                         // the keyboard's question past the start
      {"\x1bP+q524742\x1b\\\x1b[6n", {}},                                   // the colour question outside a whole run
      {"\x1b]12;?\x07", {80, 25, true}},            // the cursor's colour asked without the cursor's place after it
      {"\x1b]12;rgb:00/00/00\x07", {}},             // given back in another form than the one told
      {"\x1b[>3u", {}},                             // other flags
      {"\x1b[26;1H", {}},                           // below the window
      {"\x1b[1;81H", {}},                           // right of the window
      {"\x1b[0H", {}},                              // no row 0
      {"\x1b[6n", {}},                              // the cursor report outside a whole run
      {"x\x1b[6n", {80, 25, true}},                 // and not at its start
      {"\x1b[?1049h", {}},                          // another mode
      {"x\x1b]11;?\x07", {80, 25, true}},           // the background question past the start
      {"\xe9", {80, 25, false, CharSet::kAscii}},   // no high byte in ASCII
      {"\x85", {80, 25, false, CharSet::kLatin1}},  // a C1 control in ISO 8859-1
      {"\x1b[93m", {80, 25, false, CharSet::kCp437, true}},  // bright colours are bold there
      {"\x1b[22m", {}},                                      // and only there
      {"\x08", {}},
      {"\t", {}},
      {"\x7f", {}},          // raw control bytes
      {"\xc2\x9b", {}},      // a C1 control in UTF-8
      {"\xe9", {}},          // a raw high byte
      {"\xc0\xa0", {}},      // an overlong form
      {"\xe2\x82\xac", {}},  // a character that is no CP437 glyph
  };
  for (const auto& r : refused) EXPECT_NE(ForeignOutput(r.out, r.rules), "") << ::testing::PrintToString(r.out);
}

}  // namespace
