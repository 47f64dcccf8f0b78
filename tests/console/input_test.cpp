// Console input: keys, typed lines with their editing keys, typed numbers, breaks.

#include <gtest/gtest.h>

#include "console/console_services.h"
#include "console/files/file_services.h"
#include "console/run_time_error.h"
#include "console/screen/screen_model.h"
#include "tests/support/scripted_io.h"

namespace {

// Runs scripted terminal bytes through the console's read functions and checks the keys, lines and
// numbers they return, the screen model and the bytes sent out. Type queues one burst on the
// ScriptedIo, a read takes from that queue, and the echo lands in the model that ModelText,
// ModelRow and ModelColour look at. Console state lives on between calls, so the fixture starts
// the console and clears the window before each of its tests. The InputSets tests have a
// ScriptedIo of their own, so that a character set or a prepared answer can be in place before
// set-up.
struct Input : ::testing::Test {
  void SetUp() override {
    StartConsole(io);
    ClearWindow();
  }
  ScriptedIo io;
};

TEST_F(Input, KeystrokeGivesZeroThenTheScanCode) {
  io.Type("\x1b[Ba\x03\x1bOP");
  EXPECT_EQ(ReadKeystroke(), 0);
  EXPECT_EQ(ReadKeystroke(), 'P') << "Down arrow's scan code 80";
  EXPECT_EQ(ReadKeystroke(), 'a');
  EXPECT_EQ(ReadKeystroke(), 3) << "Ctrl-C is an ordinary key";
  EXPECT_EQ(ReadKeystroke(), 0);
  EXPECT_EQ(ReadKeystroke(), 59);
  EXPECT_EQ(ModelText(), "") << "no echo";
}

TEST_F(Input, LoneEscAfterAPause) {
  // Two bursts put a pause between the keys. In a single burst the Esc and the x would be read as
  // Alt with the letter.
  io.Type("\x1b");
  io.Type("x");
  EXPECT_EQ(ReadKeystroke(), 27);
  EXPECT_EQ(ReadKeystroke(), 'x');
}

struct LineCase {
  const char* name;
  std::vector<std::string> bursts;
  std::string line;
  std::string echo;
};

// In the third case abcd loses d to Backspace and c to Ctrl-S, then gains z, giving abz. Some
// literals are split because a hex escape swallows the hex digits after it: \x01 followed directly
// by f would be one character.
const std::vector<LineCase> kLineCases = {
    {"plain line", {"hello\r"}, "hello", "hello"},
    {"empty line", {"\r"}, "", ""},
    {"backspace and ctrl-s remove the last character", {"abcd\x7f\x13z\r"}, "abz", "abz"},
    {"esc and ctrl-a remove all",
     {"abc", "\x1b",
      "de\x01"
      "f\r"},
     "f",
     "f"},
    {"arrows and function keys are ignored", {"ab\x1b[D\x1b[A\x1bOPc\x1b[3~\r"}, "abc", "abc"},
    {"other control characters are ignored",
     {"a\x1a\x03\x09\x02"
      "b\r"},
     "ab",
     "ab"},
    {"code page 437 characters are kept", {"\xc3\xa9t\xc3\xa9\r"}, "\x82t\x82", "\x82t\x82"},
};

TEST_F(Input, TypedLineEditingKeys) {
  for (const LineCase& c : kLineCases) {
    StartConsole(io);
    ClearWindow();
    for (const auto& b : c.bursts) io.Type(b);
    EXPECT_EQ(ReadTypedLine(), c.line) << c.name;
    EXPECT_EQ(ModelRow(1), c.echo) << c.name;
    EXPECT_EQ(ConsoleScreen().row, 2) << c.name << ": Enter goes to the next row";
    EXPECT_EQ(ConsoleScreen().col, 1) << c.name;
  }
}

TEST_F(Input, TypedLineKeepsTheFirst126Characters) {
  // Of 130 characters 126 are kept and echoed: 80 fill the first row and 46 the second. The last
  // four leave no trace, yet Enter still ends the line.
  io.Type(std::string(130, 'k') + "\r");
  EXPECT_EQ(ReadTypedLine(), std::string(126, 'k'));
  EXPECT_EQ(ModelRow(2), std::string(46, 'k')) << "the echo wraps at the last column";
}

TEST_F(Input, CtrlDAndCtrlFRecallThePreviousLine) {
  io.Type("hello world\r");
  ReadTypedLine();
  // HE overwrites the first two places of hello world, and each Ctrl-D copies back the old
  // character at the current place, here the two l's.
  io.Type("HE\x04\x04\r");
  EXPECT_EQ(ReadTypedLine(), "HEll") << "Ctrl-D brings back one character at the same position";
  io.Type("\x06\r");
  EXPECT_EQ(ReadTypedLine(), "HEll") << "Ctrl-F stops at the line end";
  // Typing abcdef replaces the first six places, and Backspace moves back without clearing the
  // buffer. Ctrl-F therefore restores def and runs on into world, left there by the first line,
  // although the line before was only four long.
  io.Type("abcdef\x7f\x7f\x7f\x06\r");
  EXPECT_EQ(ReadTypedLine(), "abcdefworld")
      << "characters removed with Backspace come back, and what the buffer held after them";
}

TEST_F(Input, BackspaceErasesAcrossAWrappedRow) {
  PlaceCursor(79, 1);
  // x lands in column 79, y in column 80 and z at the start of row 2. The second Backspace has to
  // step back up to row 1 to blank the y.
  io.Type("xyz\x7f\x7f\r");
  EXPECT_EQ(ReadTypedLine(), "x");
  EXPECT_EQ(ModelRow(1), std::string(78, ' ') + "x");
  EXPECT_EQ(ModelRow(2), "");
}

TEST_F(Input, LineReadDropsAPendingScanCode) {
  io.Type("\x1b[A");
  io.Type("ok\r");
  // This takes only the zero of the Up arrow; its scan code 72 is still pending. Kept, it would
  // show up as an H before ok.
  EXPECT_EQ(ReadKeystroke(), 0);
  EXPECT_EQ(ReadTypedLine(), "ok");
  io.Type("z");
  EXPECT_EQ(ReadKeystroke(), 'z');
}

TEST_F(Input, EchoTakesTheCurrentColour) {
  SetColour(2);
  io.Type("g\r");
  ReadTypedLine();
  EXPECT_EQ(ModelColour(1, 1), 2);
}

struct NumberCase {
  std::string typed;
  bool ok;
  std::int32_t value;
};

TEST_F(Input, TypedNumbers) {
  // Blank lines and leading spaces are skipped, and a space ends the number, so 12 with junk after
  // it passes while 12x fails. Decimal input must fit a signed 32-bit value, but hex may fill all
  // 32 bits, which makes $FFFFFFFF read as -1.
  const NumberCase cases[] = {
      {"42\r", true, 42},
      {"$1F\r", true, 31},
      {"$1f\r", true, 31},
      {"-5\r", true, -5},
      {"+7\r", true, 7},
      {"\r\r   12  junk after\r", true, 12},
      {"2147483647\r", true, 2147483647},
      {"-2147483648\r", true, INT32_MIN},
      {"$FFFFFFFF\r", true, -1},
      {"-$10\r", true, -16},
      {"2147483648\r", false, 0},
      {"99999999999999999999\r", false, 0},
      {"$100000000\r", false, 0},
      {"12x\r", false, 0},
      {"abc\r", false, 0},
      {"-\r", false, 0},
      {"$\r", false, 0},
  };
  for (const NumberCase& c : cases) {
    io.Type(c.typed);
    std::int32_t v = 0;
    bool ok = ReadTypedNumber(v);
    EXPECT_EQ(ok, c.ok) << c.typed;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.typed;
    }
    EXPECT_TRUE(io.chunks.empty()) << c.typed << ": the rest of the line is used up";
  }
}

// ---- Breaks and ends -------------------------------------------------------------------

TEST_F(Input, CtrlBackslashBreaksAtTheNextKeyRead) {
  io.Type("ab");
  io.Type("\x1c");
  io.Type("never read\r");
  PlaceCursor(1, 5);
  int status = RunUntilEnd([] { ReadTypedLine(); });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(ModelRow(5), "ab^C");
  EXPECT_EQ(ConsoleScreen().row, 6) << "a line end follows ^C";
  EXPECT_TRUE(io.restored);
  EXPECT_TRUE(io.chunks.empty()) << "pending keys are discarded";
}

// Every end says the lines kept for after it, once the terminal is restored: each
// once, in the order kept, less those taken back.
TEST_F(Input, EveryEndSaysTheLinesKeptForAfterItOnceTheTerminalIsRestored) {
  const struct {
    const char* end;
    int status;
    void (*body)();
  } cases[] = {
      {"a normal end", 0, [] { EndProgram(0); }},
      {"a break", 255, [] { (void)ReadKeystroke(); }},
      {"a run-time error", kErrorFileNotFound, [] { RunTimeError(kErrorFileNotFound); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    io.said_after_the_end.clear();
    io.restored = false;
    io.chunks = {"\x1c"};  // Ctrl-\, for the break
    // The empty line is not kept, and the repeated "first" adds nothing: it holds its earlier
    // place ahead of "second".
    SayAfterTheEnd("first");
    SayAfterTheEnd("");
    SayAfterTheEnd("no longer so");
    SayAfterTheEnd("second");
    SayAfterTheEnd("first");
    TakeBackFromTheEnd("no longer so");
    EXPECT_EQ(RunUntilEnd(c.body), c.status);
    EXPECT_EQ(io.said_after_the_end, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(TakeLinesAfterTheEnd(), std::vector<std::string>{}) << "said once";
    StartConsole(io);
  }
}

TEST_F(Input, SignalledBreakActsAtTheEndOfTheNextWrite) {
  io.break_signal = true;
  SetColour(4);
  ClearWindow();
  PlaceCursor(3, 3);
  EXPECT_EQ(ConsoleScreen().row, 3) << "clearing and placing do not act on it";
  // The whole text is written before the break acts, which puts ^C in columns 8 and 9, right after
  // it.
  int status = RunUntilEnd([] { WriteText("shown"); });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(ModelRow(3), "  shown^C");
  EXPECT_EQ(ModelColour(8, 3), 4) << "^C takes the current attribute";
}

TEST_F(Input, WaitDoesNotActOnABreak) {
  io.break_signal = true;
  // -1 means the body returned without ending the program.
  EXPECT_EQ(RunUntilEnd([] { WaitMilliseconds(1000); }), -1);
  EXPECT_EQ(io.slept_ms, 1000);
}

TEST_F(Input, EndOfInputEndsLikeABreak) {
  io.Type("abc");
  io.hangs_up = true;
  EXPECT_EQ(RunUntilEnd([] { ReadTypedLine(); }), 255);
  EXPECT_EQ(ModelRow(1), "abc^C");
}

TEST_F(Input, WaitsBringTheTerminalUpToDateFirst) {
  WriteText("before the wait");
  io.output.clear();
  WaitMilliseconds(1000);
  EXPECT_NE(io.output.find("before the wait"), std::string::npos);
}

}  // namespace

namespace {

// ---- The terminal's set and answers ---------------------------------------------------

TEST(InputSets, TypedCharactersOfTheSetBecomeCodePage437) {
  // In UTF-8 the bytes C7 85 would be one character; in Latin-1 each stands alone, so C7 gives 80
  // hex and 85 is dropped.
  const struct {
    CharSet set;
    std::string typed;
    std::string line;
  } cases[] = {
      {CharSet::kUtf8, "caf\xc3\xa9\r", "caf\x82"},
      {CharSet::kLatin1, "caf\xe9 \xc7\x85\r", "caf\x82 \x80"},  // a C1 control is nothing
      {CharSet::kLatin9, "\xa4\xe9\r", "\x82"},                  // the euro sign has no glyph
      {CharSet::kCp437, "caf\x82\xdb\r", "caf\x82\xdb"},
      {CharSet::kAscii, "caf\xe9\r", "caf"},
  };
  for (const auto& c : cases) {
    ScriptedIo io;
    SetUpConsoleWith(io, {"wdkedit", nullptr}, DecideTerminalProfile({.locale_set = c.set}));
    io.Type(c.typed);
    EXPECT_EQ(ReadTypedLine(), c.line) << static_cast<int>(c.set);
  }
}

// The background's answer comes before the cursor's; light draws on black.
TEST(InputSets, BackgroundAnswerChoosesBlack) {
  const struct {
    const char* answer;
    bool black;
  } cases[] = {{"rgb:ffff/ffff/ffff", true},
               {"rgb:e0/e0/d0", true},
               {"rgb:0000/0000/0000", false},
               {"rgb:2e2e/3434/3636", false},
               {"", false}};
  for (const auto& c : cases) {
    ScriptedIo io;
    // The answers have to be set first, because set-up asks for them and takes the cursor's
    // starting place from the reply.
    io.background_answer = c.answer;
    io.start_col = 5;
    io.start_row = 3;
    SetUpConsoleWith(io, {"wdkedit", nullptr});
    EXPECT_EQ(ConsoleScreen().col, 5) << c.answer << ": the cursor's answer still counts";
    EXPECT_EQ(ConsoleScreen().row, 3) << c.answer;
    WriteText("x");
    PresentScreen();
    EXPECT_EQ(io.output.find(";40;") != std::string::npos, c.black) << c.answer << ": " << io.output;
  }
}

// An answer that comes after the cursor's, in a read of its own (GNU screen passes
// the question on), still counts: the screen is drawn again on black, whole, before
// the program waits for the next key.
TEST(InputSets, ALateBackgroundAnswerRedrawsOnBlack) {
  ScriptedIo io;
  StartConsole(io);
  ClearWindow();
  WriteText("drawn before the answer");
  PresentScreen();
  EXPECT_EQ(io.output.find(";40"), std::string::npos) << io.output;
  io.output.clear();
  // The late answer is a burst of its own, ahead of the key. The read acts on it without returning
  // it, so k is the first key the caller sees.
  io.Type("\x1b]11;rgb:ffff/ffff/ffff\x07");
  io.Type("k");
  EXPECT_EQ(ReadKeystroke(), 'k');
  // Black is selected before the clear so that the clear can fill with it. A carriage return is
  // enough to reach the text, as the cursor never left row 1.
  EXPECT_EQ(io.output, "\x1b]12;rgb:aa/aa/aa\x07\x1b[40m\x1b[2J\rdrawn before the answer")
      << "the cursor coloured for the light terminal, cleared on black and drawn whole";
  io.output.clear();
  PresentScreen();
  EXPECT_EQ(io.output, "");
}

}  // namespace
