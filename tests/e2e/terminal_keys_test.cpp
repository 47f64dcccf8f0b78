// The editor's keys as each terminal family sends them: every key the README names
// works wherever the terminal sends anything of its own for it, whatever TERM says.

#include <gtest/gtest.h>

#include <string>

#include "pty_terminal.h"
#include "tests/editor/trivia_files.h"
#include "tests/support/screen_texts.h"
#include "tests/support/scripted_io.h"

namespace {

struct Family {
  const char* name;
  const char* ctrl_f4;  // "": the terminal sends nothing of its own for the key
  const char* f7;
  const char* down;
  const char* page_down;
  const char* del;
  const char* ctrl_left;
  const char* ctrl_f8;
};

const Family kFamilies[] = {
    {"xterm and its followers (VTE, konsole, mlterm, zutty), tmux", "\x1b[1;5S", "\x1b[18~", "\x1b[B", "\x1b[6~",
     "\x1b[3~", "\x1b[1;5D", "\x1b[19;5~"},
    {"cursor keys in application mode, as a program may leave them", "\x1b[1;5S", "\x1b[18~", "\x1bOB", "\x1b[6~",
     "\x1b[3~", "\x1b[1;5D", "\x1b[19;5~"},
    {"the older modifier forms", "\x1bO5S", "\x1b[18~", "\x1b[B", "\x1b[6~", "\x1b[3~", "\x1b[5D", "\x1b[19;5~"},
    {"rxvt-unicode, and GNU screen inside it", "\x1b[14^", "\x1b[18~", "\x1b[B", "\x1b[6~", "\x1b[3~", "\x1bOd",
     "\x1b[19^"},
    {"st, its keypad not in application mode", "\x1b[1;5S", "\x1b[18~", "\x1b[B", "\x1b[6~", "\x1b[P", "\x1b[1;5D",
     "\x1b[19;5~"},
    {"PuTTY and the Linux console, without Ctrl forms of these keys", "", "\x1b[18~", "\x1b[B", "\x1b[6~", "\x1b[3~",
     "", ""},
};

struct TerminalKeys : ::testing::Test {
  ScratchDir dir;
};

// Records 0 and 1, and a free slot as the last, 2. Each key moves the browser to
// another record, so each one's effect shows.
TEST_F(TerminalKeys, EachFamilysKeysDoWhatTheLettersDo) {
  WriteFileBytes("trivia.dat", MakeTriviaBytes({{"Q0", "A0"}, {"Q1", "A1"}, {"Nada", ""}}));
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    PtyTerminal term(80, 25);
    term.Start({WDKEDIT_PATH}, dir.path);
    ASSERT_TRUE(term.WaitForText(kMenuPrompt));
    // The menu's keys open the browser, each in its turn.
    for (const char* key : {f.f7, f.ctrl_f4}) {
      if (!*key) continue;
      ASSERT_TRUE(term.WaitForKeyRead());
      term.Send(key);
      ASSERT_TRUE(term.WaitFor([&] { return term.RowText(3) == RecordNumberRow(0, 2); }))
          << ::testing::PrintToString(key);
      term.Send("\x1b");
      ASSERT_TRUE(term.WaitForText(kMenuPrompt));
    }
    term.Send("A");
    ASSERT_TRUE(term.WaitForText(kBrowserPrompt));
    int record = 0;
    const struct {
      const char* bytes;
      char letter;  // what the key does
    } steps[] = {{f.del, 'S'}, {f.down, 'P'}, {f.ctrl_left, 'S'}, {f.page_down, 'Q'}, {f.page_down, 'Q'}};
    for (const auto& step : steps) {
      if (!*step.bytes) continue;
      if (step.letter == 'S') record = 2;
      if (step.letter == 'P') record = record > 0 ? record - 1 : 0;
      if (step.letter == 'Q') record = record < 2 ? record + 1 : 0;
      ASSERT_TRUE(term.WaitForKeyRead());
      term.Send(step.bytes);
      ASSERT_TRUE(term.WaitFor([&] { return term.RowText(3) == RecordNumberRow(record, 2); }))
          << ::testing::PrintToString(step.bytes) << " as " << step.letter << "\n"
          << term.ScreenText();
    }
    if (*f.ctrl_f8) {
      term.Send(f.ctrl_f8);
      ASSERT_TRUE(term.WaitForText(kQuestionPrompt)) << "Ctrl-F8 as E";
      term.Send("\r");
      ASSERT_TRUE(term.WaitFor([&] { return term.RowText(13) == kBrowserPrompt && term.RowText(14).empty(); }));
    }
    term.Send("\x1b\x1b");
    EXPECT_EQ(term.WaitExit(), 0);
  }
}

}  // namespace
