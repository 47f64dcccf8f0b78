// The programs on every kind of terminal: the locale's character set (UTF-8, ASCII,
// ISO 8859-1 and -15, code page 437 and the BBS terminals) out and in, a light
// background, the cursor while a frame is drawn, a resize during a wait, keys typed
// before the program took the terminal, and no terminal at all.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/charset/char_sets.h"
#include "console/keys/key_decoder.h"
#include "pc_palette.h"
#include "pty_terminal.h"
#include "tests/editor/trivia_files.h"
#include "tests/hardening/renderer_output.h"
#include "tests/support/pc_glyphs.h"
#include "tests/support/process_state.h"
#include "tests/support/scripted_io.h"

namespace {

const char kMenuPrompt[] = "Your Desire(Esc to Quit) :";
const char kBrowserPrompt[] = "You wish to ? :";

// ---- Character sets ------------------------------------------------------------------

// What a terminal of each single-byte set shows for the bytes 0x80-0xFF (0: nothing).
std::u32string HighHalfOf(CharSet set) {
  std::u32string glyphs(128, U'\0');
  for (int b = 0x80; b < 0x100; ++b) {
    char32_t& g = glyphs[b - 0x80];
    if (set == CharSet::kCp437) g = PcCodePoint(static_cast<unsigned char>(b));
    if ((set == CharSet::kLatin1 || set == CharSet::kLatin9) && b >= 0xA0) g = static_cast<char32_t>(b);
  }
  if (set == CharSet::kLatin9) {
    // The eight places where ISO 8859-15 differs from 8859-1.
    const std::pair<int, char32_t> kLatin9[] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
                                                {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178}};
    for (auto [b, cp] : kLatin9) glyphs[b - 0x80] = cp;
  }
  return glyphs;
}

struct Kind {
  const char* name;
  std::vector<std::string> env;
  CharSet set;
  bool bold_brights;  // bright colours as bold with the base colour
};

const Kind kUtf8Kind = {"C.UTF-8", {"LANG=C.UTF-8"}, CharSet::kUtf8, false};
const Kind kKinds[] = {
    {"C", {"LANG=C"}, CharSet::kAscii, false},
    {"POSIX in LC_ALL over a UTF-8 LANG", {"LANG=C.UTF-8", "LC_ALL=POSIX"}, CharSet::kAscii, false},
    {"ISO-8859-1", {"LANG=en_US.ISO-8859-1"}, CharSet::kLatin1, false},
    {"ISO-8859-15 in LC_CTYPE", {"LANG=C.UTF-8", "LC_CTYPE=fr_FR.ISO-8859-15@euro"}, CharSet::kLatin9, false},
    {"an IBM437 locale", {"LANG=en_US.IBM437"}, CharSet::kCp437, true},
    {"syncterm over a UTF-8 locale", {"TERM=syncterm", "LANG=C.UTF-8"}, CharSet::kCp437, true},
    {"ansi-bbs", {"TERM=ansi-bbs", "LANG=C"}, CharSet::kCp437, true},
    {"a BBS client calling itself vt102", {"TERM=vt102"}, CharSet::kUtf8, true},
    {"ansi", {"TERM=ansi", "LANG=C"}, CharSet::kAscii, true},
};

void Read(PtyTerminal& term, CharSet set) {
  if (set != CharSet::kUtf8) term.ReadHighBytesAs(HighHalfOf(set));
}

// Whether the set's terminal shows a code page 437 byte as it should.
bool ShownInSet(CharSet set, unsigned char byte, char32_t shown) {
  return set == CharSet::kUtf8 ? shown == PcCodePoint(byte) : ShownInSingleByteSet(byte, shown, HighHalfOf(set));
}

struct Screen {
  std::vector<TermCell> cells;  // 80 x 25, row by row
  std::string raw;
};

// A record holding every byte 0-255: the bytes that act on the screen first (bell,
// backspace, line feed, carriage return), then every other one in the question; the
// answer holds 0 and the high bytes up to 0xE2.
std::string EveryByteTrivia() {
  std::string question = "\x07\x08\x0a\x0d";
  for (int b = 1; b < 256; ++b)
    if (b != 7 && b != 8 && b != 10 && b != 13) question += static_cast<char>(b);
  std::string answer(1, '\0');
  for (int b = 0x80; b <= 0xE2; ++b) answer += static_cast<char>(b);
  return MakeTriviaBytes({{question, answer}});
}

struct TerminalKinds : ::testing::Test {
  ScratchDir dir;

  // The editor on a file of two records, its jump to 9 refused, stopped at the start
  // of the one-second wait that follows: what the test does now happens during the
  // wait. The caller lets it go on (Detach).
  void StopAtTheRefusalsWait(PtyTerminal& term) {
    WriteFileBytes("trivia.dat", MakeTriviaBytes({{"Q0", "A0"}, {"Q1", "A1"}}));
    term.Start({WDKEDIT_PATH}, dir.path);
    ASSERT_TRUE(term.WaitForText(kMenuPrompt));
    term.Send("a");
    ASSERT_TRUE(term.WaitForText(kBrowserPrompt));
    term.Send("J");
    ASSERT_TRUE(term.WaitForText("Enter Account Number"));
    ASSERT_TRUE(term.WaitForKeyRead());
    ASSERT_TRUE(term.Process().Attach());
    term.Send("9\r");
    ASSERT_TRUE(RunToTimedWait(term.Process())) << "the one-second wait never began";
  }

  // The browser on the first record, read back, and the whole run's bytes.
  Screen BrowserScreen(const Kind& kind) {
    PtyTerminal term(80, 25);
    Read(term, kind.set);
    term.Start({WDKEDIT_PATH}, dir.path, kind.env);
    EXPECT_TRUE(term.WaitForText(kMenuPrompt)) << kind.name;
    term.Send("a");
    EXPECT_TRUE(term.WaitForText(kBrowserPrompt)) << kind.name;
    Screen s;
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) s.cells.push_back(term.Cell(c, r));
    term.Send("\x1b");
    EXPECT_TRUE(term.WaitForText(kMenuPrompt)) << kind.name;
    term.Send("\x1b");
    EXPECT_EQ(term.WaitExit(), 0) << kind.name;
    s.raw = term.RawOutput();
    return s;
  }
};

TEST_F(TerminalKinds, EveryByteShowsInTheLocalesSet) {
  WriteFileBytes("trivia.dat", EveryByteTrivia());
  Screen utf8 = BrowserScreen(kUtf8Kind);
  EXPECT_EQ(ForeignOutput(utf8.raw, {80, 25, true, CharSet::kUtf8}), "");
  for (const Kind& kind : kKinds) {
    Screen s = BrowserScreen(kind);
    // With bold brights it holds no SGR 90-97 (nor 100-107, which are never sent).
    EXPECT_EQ(ForeignOutput(s.raw, {80, 25, true, kind.set, kind.bold_brights}), "") << kind.name;
    for (size_t i = 0; i < s.cells.size(); ++i) {
      const TermCell& want = utf8.cells[i];
      const TermCell& got = s.cells[i];
      char32_t glyph = want.glyph.empty() ? U' ' : want.glyph[0];
      int byte = PcByteOf(glyph);
      ASSERT_GE(byte, 0) << kind.name << ": the UTF-8 screen shows a glyph outside code page 437";
      char32_t shown = got.glyph.empty() ? U' ' : got.glyph[0];
      std::string at = std::string(kind.name) + " at " + std::to_string(i % 80 + 1) + "," + std::to_string(i / 80 + 1);
      ASSERT_TRUE(ShownInSet(kind.set, static_cast<unsigned char>(byte), shown))
          << at << ": byte " << byte << " shown as U+" << std::hex << static_cast<long>(shown);
      if (glyph == U' ') continue;
      EXPECT_EQ(got.blink, want.blink) << at;
      if (kind.bold_brights) {
        EXPECT_EQ(got.fg, want.fg % 8) << at << ": bright colours are the base colour";
        EXPECT_EQ(got.bold, want.fg >= 8) << at << ": and bold";
      } else {
        EXPECT_EQ(got.fg, want.fg) << at;
        EXPECT_FALSE(got.bold) << at;
      }
    }
    for (unsigned char b : s.raw) {
      if (kind.set == CharSet::kAscii) {
        ASSERT_LT(b, 0x80) << kind.name << ": no byte above 127";
      }
      if (kind.set == CharSet::kLatin1 || kind.set == CharSet::kLatin9) {
        ASSERT_FALSE(b >= 0x80 && b < 0xA0) << kind.name << ": no C1 control";
      }
    }
  }
}

// The stand-ins read as the glyphs: box drawing, shades, arrows, accented letters.
TEST_F(TerminalKinds, AsciiStandInsOfTheBrowsersGlyphs) {
  WriteFileBytes("trivia.dat",
                 MakeTriviaBytes({{"\xc9\xcd\xbb \xb3 \xb0\xb1\xdb \x1a\x1b\x18\x19 Caf\x82 \xa5 \x9b", "X"}}));
  PtyTerminal term(80, 25);
  term.Start({WDKEDIT_PATH}, dir.path, {"LANG=C"});
  ASSERT_TRUE(term.WaitForText(kMenuPrompt));
  term.Send("a");
  ASSERT_TRUE(term.WaitForText(kBrowserPrompt));
  EXPECT_EQ(term.RowText(7), "+-+ | ### ><^v Cafe N ?");
  term.Send("\x1b\x1b");
  EXPECT_EQ(term.WaitExit(), 0);
}

// ---- Typed characters ----------------------------------------------------------------

TEST_F(TerminalKinds, TypedLettersAreReadInTheLocalesSet) {
  const struct {
    const char* name;
    std::vector<std::string> env;
    CharSet set;
    std::string typed_question, typed_answer;
    std::string stored_question, stored_answer;
  } cases[] = {
      {"ISO-8859-1",
       {"LANG=en_US.ISO-8859-1"},
       CharSet::kLatin1,
       "Caf\xe9 cr\xe8me",
       "ol\xe9",
       "Caf\x82 cr\x8ame",
       "OL\x82"},
      {"ISO-8859-15",
       {"LANG=de_DE.ISO-8859-15"},
       CharSet::kLatin9,
       "\xfc"
       "ber 5\xa4",
       "\xdf",
       "\x81"
       "ber 5",
       "\xe1"},
      {"code page 437 (syncterm)",
       {"TERM=syncterm"},
       CharSet::kCp437,
       "Caf\x82 cr\x8ame \xb0",
       "ol\x82",
       "Caf\x82 cr\x8ame \xb0",
       "OL\x82"},
      {"ASCII: what has no character is ignored",
       {"LANG=C"},
       CharSet::kAscii,
       "Caf\xe9 cr\xe8me",
       "ok",
       "Caf crme",
       "OK"},
      {"UTF-8", {"LANG=C.UTF-8"}, CharSet::kUtf8, "Caf\xc3\xa9 \xe2\x96\x91", "ol\xc3\xa9", "Caf\x82 \xb0", "OL\x82"},
  };
  for (const auto& c : cases) {
    std::string original = MakeTriviaBytes({{"old", "OLD"}});
    WriteFileBytes("trivia.dat", original);
    PtyTerminal term(80, 25);
    Read(term, c.set);
    term.Start({WDKEDIT_PATH}, dir.path, c.env);
    ASSERT_TRUE(term.WaitForText(kMenuPrompt)) << c.name;
    term.Send("a");
    ASSERT_TRUE(term.WaitForText(kBrowserPrompt)) << c.name;
    term.Send("E");
    ASSERT_TRUE(term.WaitForText("Enter new Question:")) << c.name;
    term.Send(c.typed_question + "\r");
    ASSERT_TRUE(term.WaitForText("Enter The Answer:")) << c.name;
    term.Send(c.typed_answer + "\r");
    ASSERT_TRUE(term.WaitFor([&] { return term.RowText(13) == kBrowserPrompt && term.RowText(14).empty(); })) << c.name;
    std::string expected = original;  // the texts in place, the rest of the record as it was
    expected[0] = static_cast<char>(c.stored_question.size());
    expected.replace(1, c.stored_question.size(), c.stored_question);
    expected[kAnswerOffset] = static_cast<char>(c.stored_answer.size());
    expected.replace(kAnswerOffset + 1, c.stored_answer.size(), c.stored_answer);
    EXPECT_EQ(ReadFileBytes("trivia.dat"), expected) << c.name;
    std::string shown;  // letters of the set: each shows as its own glyph
    for (unsigned char b : c.stored_question) shown += PcGlyph(b);
    EXPECT_EQ(term.RowText(7), shown) << c.name << ": shown as stored";
    term.Send("\x1b\x1b");
    EXPECT_EQ(term.WaitExit(), 0) << c.name;
  }
}

// ---- Backgrounds ---------------------------------------------------------------------

// The answer to the background question as a terminal sends it.
const char kLateLightAnswer[] = "\x1b]11;rgb:ffff/ffff/ffff\x1b\\";

int CellsOnBlack(const PtyTerminal& term) {
  int n = 0;
  for (int r = 1; r <= term.Rows(); ++r)
    for (int c = 1; c <= term.Cols(); ++c) n += term.Cell(c, r).bg == 0;
  return n;
}

// On a light background every cell the program writes or clears is on black; on a
// dark one no background is ever set.
TEST_F(TerminalKinds, LightBackgroundDrawsOnBlack) {
  WriteFileBytes("trivia.dat", MakeTriviaBytes({{"What is white on white?", "NOTHING"}}));
  PtyTerminal term(80, 25);
  term.AnswerBackgroundWith("rgb:ffff/ffff/ffff");
  term.Start({WDKEDIT_PATH}, dir.path);
  ASSERT_TRUE(term.WaitForText(kMenuPrompt));
  EXPECT_EQ(term.BackgroundQuestions(), 1);
  for (const char* keys : {"", "a"}) {
    term.Send(keys);
    if (*keys) {
      ASSERT_TRUE(term.WaitForText(kBrowserPrompt));
    }
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) ASSERT_EQ(term.Cell(c, r).bg, 0) << c << "," << r << ": the screen was cleared";
  }
  EXPECT_EQ(term.Cell(1, 10).fg, 15) << "the white answer, now on black";
  term.Send("\x1b\x1b");
  EXPECT_EQ(term.WaitExit(), 0);
}

// The missing-file message is written below what the shell left, without a clear:
// the cells it writes are on black, the shell's and those it never wrote keep theirs;
// also where the answer comes after the message is drawn, as through GNU screen (here
// with COLORFGBG telling a dark background until then).
TEST_F(TerminalKinds, LightBackgroundLeavesCellsNeverWrittenAlone) {
  for (bool late : {false, true}) {
    PtyTerminal term(80, 25);
    term.Preload("$ ls\r\nnotes.txt\r\n$ wdkedit\r\n");
    if (late) term.LeaveBackgroundUnanswered();
    else term.AnswerBackgroundWith("rgb:f0f0/f0f0/e0e0");
    term.Start({WDKEDIT_PATH}, dir.path, {late ? "COLORFGBG=15;0" : "COLORFGBG="});
    ASSERT_TRUE(term.WaitForText("-Press Return-")) << late;
    int row = 4;
    ASSERT_EQ(term.RowText(row).substr(0, 13), "I can't find ") << late;
    if (late) {
      ASSERT_TRUE(term.WaitForKeyRead());
      EXPECT_EQ(term.Cell(1, row).bg, -1) << "no answer yet";
      term.Send(kLateLightAnswer);
      ASSERT_TRUE(term.WaitFor([&] { return term.Cell(1, row).bg == 0; })) << "drawn again on black";
    }
    EXPECT_EQ(term.Cell(1, row).bg, 0) << late;
    EXPECT_EQ(term.RowText(row).substr(0, 13), "I can't find ") << late;
    EXPECT_EQ(term.Cell(1, 2).bg, -1) << late << ": the shell's line";
    EXPECT_EQ(term.RowText(2), "notes.txt") << late;
    int end = static_cast<int>(term.RowText(row).size());
    EXPECT_EQ(term.Cell(end + 2, row).bg, -1) << late << ": past the written text";
    term.Send("\r");
    EXPECT_EQ(term.WaitExit(), 0) << late;
  }
}

// A late answer that comes during the refused jump's one-second wait is drawn at once:
// the message is still on the screen when it is drawn again on black.
TEST_F(TerminalKinds, ALateLightAnswerDuringTheWaitIsDrawnAtOnce) {
  PtyTerminal term(80, 25);
  ASSERT_NO_FATAL_FAILURE(StopAtTheRefusalsWait(term));
  term.ClearRawOutput();
  term.Send(kLateLightAnswer);
  term.Process().Detach();
  // The first frame after the answer: the wait's screen on black, not the next record's.
  ASSERT_TRUE(term.WaitFor([&] { return term.RawOutput().find("\x1b[40m") != std::string::npos; }));
  ASSERT_TRUE(term.WaitFor([&] {
    return term.RawOutput().find("Number too high") != std::string::npos ||
           term.RawOutput().find("Question Number") != std::string::npos;
  }));
  const std::string& drawn = term.RawOutput();
  const size_t message = drawn.find("Number too high");
  ASSERT_NE(message, std::string::npos) << "the message was drawn again, on black, during the wait";
  EXPECT_LT(message, drawn.find("Question Number")) << "before the next record's screen";
  ASSERT_TRUE(term.WaitFor([&] { return term.ScreenText().find("Number too high") == std::string::npos; }))
      << "the wait goes on and ends";
  EXPECT_EQ(CellsOnBlack(term), 80 * 25) << "the record after it, on black";
  term.Send("\x1b\x1b");
  EXPECT_EQ(term.WaitExit(), 0);
}

// GNU screen answers the cursor question itself and passes the background question on:
// the terminal's answer comes after the cursor report, here after the whole first
// screen. It still counts: the screen is drawn again on black, whole, at once.
TEST_F(TerminalKinds, ALateLightAnswerRedrawsTheScreenOnBlack) {
  WriteFileBytes("trivia.dat", MakeTriviaBytes({{"What is white on white?", "NOTHING"}}));
  PtyTerminal term(80, 25);
  term.Start({WDKEDIT_PATH}, dir.path);
  ASSERT_TRUE(term.WaitForText(kMenuPrompt));
  ASSERT_TRUE(term.WaitForKeyRead());
  EXPECT_EQ(CellsOnBlack(term), 0);
  const std::string menu = term.ScreenText();
  term.Send(kLateLightAnswer);
  ASSERT_TRUE(term.WaitFor([&] { return CellsOnBlack(term) == 80 * 25; })) << "every cell of the menu on black";
  EXPECT_EQ(term.ScreenText(), menu);
  term.Send("a");
  ASSERT_TRUE(term.WaitForText(kBrowserPrompt));
  ASSERT_TRUE(term.WaitForKeyRead());
  EXPECT_EQ(CellsOnBlack(term), 80 * 25) << "and so is the browser";
  EXPECT_EQ(term.Cell(1, 10).fg, 15) << "the white answer, on black";
  term.Send("\x1b\x1b");
  EXPECT_EQ(term.WaitExit(), 0);
}

// Where the terminal does not answer, COLORFGBG tells the background, and where it
// says nothing either the screen is on black; where the terminal answers, the answer
// decides. Inside tmux or GNU screen COLORFGBG is the server's, inherited from some
// other terminal: only an answer counts there.
TEST_F(TerminalKinds, ColorFgBgDecidesWhereNoAnswerComes) {
  const struct {
    const char* colorfgbg;
    const char* answer;  // "": none
    bool on_black;
    const char* multiplexer = "TMUX=";
  } cases[] = {
      {"COLORFGBG=0;15", "", true},
      {"COLORFGBG=0;default;15", "", true},  // rxvt's form
      {"COLORFGBG=15;0", "", false},
      {"COLORFGBG=15;default;0", "", false},
      {"COLORFGBG=default;default", "", true},
      {"COLORFGBG=", "", true},
      {"COLORFGBG=0;15", "rgb:0000/0000/0000", false},
      {"COLORFGBG=15;0", "rgb:ffff/ffff/ffff", true},
      {"COLORFGBG=15;0", "", true, "TMUX=/tmp/tmux-0/default,1234,0"},
      {"COLORFGBG=15;default;0", "", true, "STY=1234.pts-0.host"},
      {"COLORFGBG=15;0", "rgb:0000/0000/0000", false, "TMUX=/tmp/tmux-0/default,1234,0"},
      {"COLORFGBG=0;15", "rgb:0000/0000/0000", false, "STY=1234.pts-0.host"},
  };
  WriteFileBytes("trivia.dat", MakeTriviaBytes({{"Q", "A"}}));
  for (const auto& c : cases) {
    std::string name = std::string(c.colorfgbg) + " answer " + c.answer + " " + c.multiplexer;
    PtyTerminal term(80, 25);
    if (*c.answer) term.AnswerBackgroundWith(c.answer);
    else term.LeaveBackgroundUnanswered();
    term.Start({WDKEDIT_PATH}, dir.path, {c.colorfgbg, c.multiplexer});
    ASSERT_TRUE(term.WaitForText(kMenuPrompt)) << name;
    ASSERT_TRUE(term.WaitForKeyRead()) << name;
    EXPECT_EQ(CellsOnBlack(term), c.on_black ? 80 * 25 : 0) << name;
    term.Send("\x1b");
    EXPECT_EQ(term.WaitExit(), 0) << name;
  }
}

// --on-black draws on black whatever the terminal says (tmux on a light terminal does
// not answer at all), and the background is not asked.
TEST_F(TerminalKinds, OnBlackOptionDrawsOnBlackWithoutAsking) {
  WriteFileBytes("trivia.dat", MakeTriviaBytes({{"Q", "A"}}));
  const struct {
    const char* program;
    const char* ready;
    const char* quit;
  } programs[] = {{WDKEDIT_PATH, kMenuPrompt, "\x1b"}, {WDKINS_PATH, "Not Yet Installed", "Q\r"}};
  for (const auto& p : programs) {
    PtyTerminal term(80, 25);
    term.AnswerBackgroundWith("rgb:0000/0000/0000");
    term.Start({p.program, "--on-black"}, dir.path, {"COLORFGBG=15;0"});
    ASSERT_TRUE(term.WaitForText(p.ready)) << p.program;
    ASSERT_TRUE(term.WaitForKeyRead()) << p.program;
    EXPECT_EQ(term.BackgroundQuestions(), 0) << p.program;
    EXPECT_EQ(CellsOnBlack(term), 80 * 25) << p.program;
    term.Send(p.quit);
    EXPECT_EQ(term.WaitExit(), 0) << p.program;
  }
}

// A dark answer, or no answer and COLORFGBG telling a dark background: the terminal's
// own background everywhere, and the same bytes.
TEST_F(TerminalKinds, DarkBackgroundSetsNoBackground) {
  WriteFileBytes("trivia.dat", MakeTriviaBytes({{"Q", "A"}}));
  std::string first;
  for (const char* answer : {"rgb:0000/0000/0000", "rgb:30/30/38", ""}) {
    PtyTerminal term(80, 25);
    if (*answer) term.AnswerBackgroundWith(answer);
    else term.LeaveBackgroundUnanswered();
    term.Start({WDKEDIT_PATH}, dir.path, {*answer ? "COLORFGBG=" : "COLORFGBG=15;0"});
    ASSERT_TRUE(term.WaitForText(kMenuPrompt)) << answer;
    term.Send("a");
    ASSERT_TRUE(term.WaitForText(kBrowserPrompt)) << answer;
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) ASSERT_EQ(term.Cell(c, r).bg, -1) << answer << " at " << c << "," << r;
    term.Send("\x1b\x1b");
    EXPECT_EQ(term.WaitExit(), 0);
    // A terminal that answers is asked whether it shows any colour as well.
    std::string out = term.RawOutput();
    const std::string colour_question = "\x1bP+q524742\x1b\\\x1b[6n";
    if (*answer) {
      ASSERT_NE(out.find(colour_question), std::string::npos) << answer;
      out.erase(out.find(colour_question), colour_question.size());
    }
    if (first.empty()) {
      first = out;
    } else {
      EXPECT_EQ(out, first) << answer << ": the same bytes as on a black one";
    }
  }
}

// A terminal that says nothing of its background (tmux, PuTTY, the Linux console) and
// no COLORFGBG: on black, the PC's own background, so that white, light grey, yellow
// and light cyan cannot vanish on a light one.
TEST_F(TerminalKinds, NoWordOfTheBackgroundDrawsOnBlack) {
  WriteFileBytes("trivia.dat", MakeTriviaBytes({{"What is white on white?", "NOTHING"}}));
  const struct {
    const char* program;
    const char* ready;
    const char* next;  // keys to a second screen
    const char* next_ready;
    const char* quit;
  } programs[] = {{WDKEDIT_PATH, kMenuPrompt, "a", kBrowserPrompt, "\x1b\x1b"},
                  {WDKINS_PATH, "Not Yet Installed", "I\r", "<Simply The finest>", "\x1c"}};
  for (const auto& p : programs) {
    PtyTerminal term(80, 25);
    term.LeaveBackgroundUnanswered();
    term.Start({p.program}, dir.path);
    ASSERT_TRUE(term.WaitForText(p.ready)) << p.program;
    ASSERT_TRUE(term.WaitForKeyRead()) << p.program;
    EXPECT_EQ(term.BackgroundQuestions(), 1) << p.program;
    EXPECT_EQ(CellsOnBlack(term), 80 * 25) << p.program;
    term.Send(p.next);
    ASSERT_TRUE(term.WaitForText(p.next_ready)) << p.program;
    ASSERT_TRUE(term.WaitForKeyRead()) << p.program;
    EXPECT_EQ(CellsOnBlack(term), 80 * 25) << p.program;
    term.Send(p.quit);
    EXPECT_NE(term.WaitExit(), PtyTerminal::kStillRunning) << p.program;
  }
}

// ---- The PC's own colours, the cursor's -----------------------------------------------

// A question of fifteen letters, each in a colour of its own: colours 1 to 15.
const char kColoursQuestion[] = "`1a`2b`3c`4d`5e`6f`7g`8h`9i`0j`!k`@l`#m`$n`%o";

// Where the terminal says it shows any colour (COLORTERM, or its answer to the
// question), the colours go out as the VGA palette's values, foreground and the black
// background; elsewhere, on a terminal of eight colours or with --terminal-palette, as
// the sixteen indexed colours. The question is a device control string: only a
// terminal that has answered another question (the background's, the keyboard
// protocol's) is asked it, as one that knows no such string might show it.
TEST_F(TerminalKinds, ThePcsOwnColoursWhereTheTerminalShowsAnyColour) {
  WriteFileBytes("trivia.dat", MakeTriviaBytes({{kColoursQuestion, "A"}}));
  const struct {
    const char* name;
    std::vector<std::string> env;
    bool answers;  // the question whether it shows any colour
    bool light;
    std::vector<std::string> options;
    bool direct;
    int questions;          // how often that question was asked
    bool silent = false;    // no answer to the background question
    bool keyboard = false;  // an answer to the keyboard protocol's
  } cases[] = {
      {"COLORTERM=truecolor", {"COLORTERM=truecolor"}, false, false, {}, true, 0},
      {"COLORTERM=24bit on a light terminal", {"COLORTERM=24bit"}, false, true, {}, true, 0},
      {"the question answered", {}, true, false, {}, true, 1},
      {"the question answered on a light terminal", {}, true, true, {}, true, 1},
      {"neither", {}, false, false, {}, false, 1},
      {"COLORTERM=yes", {"COLORTERM=yes"}, false, false, {}, false, 1},
      {"--terminal-palette", {"COLORTERM=truecolor"}, true, true, {"--terminal-palette"}, false, 0},
      {"eight colours (TERM=vt220)", {"COLORTERM=truecolor", "TERM=vt220"}, true, false, {}, false, 0},
      {"the Linux console", {"TERM=linux"}, true, false, {}, false, 0},
      {"no other answer: not asked", {}, true, false, {}, false, 0, true},
      {"only the keyboard protocol's answer", {}, true, false, {}, true, 1, true, true},
  };
  for (const auto& c : cases) {
    PtyTerminal term(80, 25);
    if (c.answers) term.AnswerDirectColourQuestion();
    if (c.light) term.AnswerBackgroundWith("rgb:ffff/ffff/ffff");
    if (c.silent) term.LeaveBackgroundUnanswered();
    if (c.keyboard) term.AnswerKeyboardProtocol();
    std::vector<std::string> argv = {WDKEDIT_PATH};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    term.Start(argv, dir.path, c.env);
    ASSERT_TRUE(term.WaitForText(kMenuPrompt)) << c.name;
    term.Send("a");
    ASSERT_TRUE(term.WaitForText(kBrowserPrompt)) << c.name;
    ASSERT_TRUE(term.WaitForKeyRead()) << c.name;
    EXPECT_EQ(term.DirectColourQuestions(), c.questions) << c.name;
    ASSERT_EQ(term.RowText(7), "abcdefghijklmno") << c.name;
    for (int colour = 1; colour <= 15; ++colour) {
      const TermCell cell = term.Cell(colour, 7);
      const std::string at = std::string(c.name) + ": colour " + std::to_string(colour);
      const bool bold = std::string(c.name).starts_with("eight");
      if (c.direct) {
        EXPECT_EQ(cell.fg, -2) << at;
        EXPECT_EQ(cell.fg_rgb, kVgaColour[colour]) << at;
      } else {
        EXPECT_EQ(cell.fg, bold ? kTerminalColour[colour] % 8 : kTerminalColour[colour]) << at;
      }
      if ((c.light || c.silent) && c.direct) {
        EXPECT_EQ(cell.bg_rgb, 0x000000) << at << ": the PC's black";
      } else if (c.light || c.silent) {
        EXPECT_EQ(cell.bg, 0) << at << ": the palette's black";
      } else {
        EXPECT_EQ(cell.bg, -1) << at;
      }
    }
    if (c.light && c.direct) {
      for (int r = 1; r <= 25; ++r)
        for (int col = 1; col <= 80; ++col)
          ASSERT_EQ(term.Cell(col, r).bg_rgb, 0x000000) << c.name << " at " << col << "," << r;
    }
    term.Send("\x1b\x1b");
    EXPECT_EQ(term.WaitExit(), 0) << c.name;
    EXPECT_EQ(ForeignOutput(term.RawOutput(), {80, 25, true, CharSet::kUtf8, std::string(c.name).starts_with("eight")}),
              "")
        << c.name;
  }
}

// The ways a run ends, each from the browser: the keys or the signal that end it, and
// its exit status.
struct WayOut {
  const char* name;
  const char* keys;  // "": the signal
  int signal;
  int status;
};
const WayOut kWaysOut[] = {
    {"Esc, Esc", "\x1b\x1b", 0, 0}, {"Ctrl-\\", "\x1c", 0, 255}, {"SIGTERM", "", SIGTERM, 255},
    {"SIGHUP", "", SIGHUP, 255},    {"SIGINT", "", SIGINT, 255},
};

// The browser of a one-record file, reached.
void ToTheBrowser(PtyTerminal& term, const std::string& dir, const std::vector<std::string>& env = {}) {
  term.Start({WDKEDIT_PATH}, dir, env);
  ASSERT_TRUE(term.WaitForText(kMenuPrompt));
  term.Send("a");
  ASSERT_TRUE(term.WaitForText(kBrowserPrompt));
  ASSERT_TRUE(term.WaitForKeyRead());
}

// Ends the run the way given, from the browser.
void EndThe(PtyTerminal& term, const WayOut& way) {
  if (*way.keys) term.Send(way.keys);
  else ::kill(term.Pid(), way.signal);
  if (way.status == 0) {
    ASSERT_TRUE(term.WaitForText(kMenuPrompt)) << way.name;
  }
  EXPECT_EQ(term.WaitExit(), way.status) << way.name;
}

const char kCursorColour[] = "\x1b]12;rgb:aa/aa/aa\x07";
const char kCursorColourBack[] = "\x1b]112\x07";
const char kKeysPushed[] = "\x1b[>1u";
const char kKeysPopped[] = "\x1b[<u";

size_t Count(const std::string& in, const std::string& what) {
  size_t n = 0;
  for (size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) ++n;
  return n;
}

// Drawn on black on a light terminal, the cursor gets the PC's light grey before the
// first frame, and its colour is given back at every way out, last of all but the
// attributes' reset: the terminal's own (OSC 112), then the one it told when asked,
// for a terminal that does not take OSC 112. A terminal that is not known light keeps
// its own cursor.
TEST_F(TerminalKinds, ACursorThatCanBeSeenOnALightTerminal) {
  WriteFileBytes("trivia.dat", MakeTriviaBytes({{"Q", "A"}}));
  for (const WayOut& way : kWaysOut) {
    for (bool told : {false, true}) {
      const std::string name = std::string(way.name) + (told ? ", its colour told" : "");
      PtyTerminal term(80, 25);
      term.AnswerBackgroundWith("rgb:ffff/ffff/ffff");
      if (told) term.AnswerCursorColourWith("rgb:0000/0000/0000");
      ASSERT_NO_FATAL_FAILURE(ToTheBrowser(term, dir.path));
      EXPECT_EQ(term.CursorColourQuestions(), 1) << name;
      const std::string start = term.RawOutput();
      EXPECT_EQ(Count(start, kCursorColour), 1u) << name;
      EXPECT_LT(start.find("\x1b]12;?"), start.find(kCursorColour)) << name << ": asked before it is set";
      EXPECT_LT(start.find(kCursorColour), start.find("\x1b[2J")) << name << ": before the first frame";
      ASSERT_NO_FATAL_FAILURE(EndThe(term, way));
      const std::string back = std::string(kCursorColourBack) + (told ? "\x1b]12;rgb:0000/0000/0000\x07" : "");
      EXPECT_TRUE(term.RawOutput().ends_with(back + "\x1b[0m\x1b[?25h"))
          << name << ": " << ::testing::PrintToString(term.RawOutput().substr(term.RawOutput().size() - 50));
      EXPECT_TRUE(term.SettingsRestored()) << name;
    }
  }
  {
    // The run-time error report's way out: a trivia.dat with no write bit, then A.
    ::chmod("trivia.dat", 0444);
    PtyTerminal term(80, 25);
    term.AnswerBackgroundWith("rgb:ffff/ffff/ffff");
    term.AnswerKeyboardProtocol();
    term.Start({WDKEDIT_PATH}, dir.path);
    ASSERT_TRUE(term.WaitForText(kMenuPrompt));
    term.Send("a");
    EXPECT_EQ(term.WaitExit(), 5);
    EXPECT_NE(term.RawOutput().find("Runtime error 005"), std::string::npos);
    EXPECT_TRUE(term.RawOutput().ends_with(std::string(kKeysPopped) + kCursorColourBack + "\x1b[0m\x1b[?25h"))
        << ::testing::PrintToString(term.RawOutput().substr(term.RawOutput().size() - 40));
    ::chmod("trivia.dat", 0644);
  }
  const struct {
    const char* name;
    const char* answer;  // "": none
    std::vector<std::string> env;
    bool coloured;
  } kinds[] = {
      {"a dark answer", "rgb:0000/0000/0000", {}, false},
      {"no answer, nothing said (on black)", "", {}, false},
      {"no answer, COLORFGBG light", "", {"COLORFGBG=0;default;15"}, true},
      {"no answer, COLORFGBG light (its short form)", "", {"COLORFGBG=0;15"}, true},
      {"no answer, COLORFGBG light inside tmux", "", {"COLORFGBG=0;15", "TMUX=/tmp/tmux-0/default,1,0"}, false},
      {"a light answer, COLORFGBG dark", "rgb:ffff/ffff/ffff", {"COLORFGBG=15;0"}, true},
  };
  for (const auto& k : kinds) {
    PtyTerminal term(80, 25);
    if (*k.answer) term.AnswerBackgroundWith(k.answer);
    else term.LeaveBackgroundUnanswered();
    ASSERT_NO_FATAL_FAILURE(ToTheBrowser(term, dir.path, k.env));
    term.Send("\x1b\x1b");
    EXPECT_EQ(term.WaitExit(), 0) << k.name;
    EXPECT_EQ(Count(term.RawOutput(), kCursorColour), k.coloured ? 1u : 0u) << k.name;
    EXPECT_EQ(term.CursorColourQuestions(), k.coloured && *k.answer ? 1 : 0) << k.name << ": asked where it is set";
    EXPECT_EQ(Count(term.RawOutput(), kCursorColourBack), k.coloured ? 1u : 0u) << k.name;
  }
}

// A stop from outside gives the cursor's colour back with the rest of the terminal,
// and the continued program takes it again.
TEST_F(TerminalKinds, AStopGivesTheModesBackAndTheContinueTakesThemAgain) {
  WriteFileBytes("trivia.dat", MakeTriviaBytes({{"Q", "A"}}));
  PtyTerminal term(80, 25);
  term.AnswerBackgroundWith("rgb:ffff/ffff/ffff");
  term.AnswerKeyboardProtocol();
  ASSERT_NO_FATAL_FAILURE(ToTheBrowser(term, dir.path));
  term.ClearRawOutput();
  // The program is its session's leader, an orphaned group: the stop itself is not
  // taken, but everything it does about one is.
  ::kill(term.Pid(), SIGTSTP);
  ASSERT_TRUE(term.WaitFor([&] { return Count(term.RawOutput(), kCursorColour) == 1; }));
  ASSERT_TRUE(term.WaitForKeyRead());
  const std::string& out = term.RawOutput();
  const size_t given_back = out.find(std::string(kKeysPopped) + kCursorColourBack);
  ASSERT_NE(given_back, std::string::npos) << ::testing::PrintToString(out);
  EXPECT_LT(given_back, out.find(std::string(kCursorColour) + kKeysPushed)) << "given back, then taken again";
  EXPECT_EQ(Count(out, kKeysPushed), 1u);
  term.Send("\x1b[27u\x1b[27u");
  EXPECT_EQ(term.WaitExit(), 0);
}

// What the program does first once a key has come: waits (a poll with a time-out, as
// for the rest of a sequence) or draws (a write to the terminal). It is traced from
// its key read on, the key sent, and let go on afterwards.
std::string FirstAfterTheKey(PtyTerminal& term, const std::string& key) {
  if (!term.Process().Attach()) return "not traced";
  term.Send(key);
  std::string first = "nothing";
  const pid_t pid = term.Pid();
  const bool stopped = term.Process().RunToSyscall([&](const SyscallEntry& call) {
    const int wait = PollTimeoutMs(pid, call);
    if (wait > 0) first = "a wait of " + std::to_string(wait) + " ms";
    else if (WritesTo(call, STDOUT_FILENO)) first = "a write";
    return first != "nothing";
  });
  term.Process().Detach();
  return stopped ? first : "the end";
}

// A terminal that answers the keyboard protocol's question gets its flags pushed once,
// before the first frame; its Esc, CSI 27 u, acts at once, the Ctrl keys come in its
// form, and the flags are popped at every way out. Elsewhere nothing is pushed, and a
// lone Esc waits its 30 ms for a sequence.
TEST_F(TerminalKinds, TheKeyboardProtocolWhereTheTerminalAnswers) {
  WriteFileBytes("trivia.dat", MakeTriviaBytes({{"Q", "A"}}));
  {
    PtyTerminal term(80, 25);
    term.AnswerKeyboardProtocol();
    ASSERT_NO_FATAL_FAILURE(ToTheBrowser(term, dir.path));
    EXPECT_EQ(term.KeyboardProtocolQuestions(), 1);
    const std::string& start = term.RawOutput();
    EXPECT_EQ(Count(start, kKeysPushed), 1u);
    EXPECT_LT(start.find(kKeysPushed), start.find("\x1b[2J")) << "before the first frame";
    EXPECT_EQ(FirstAfterTheKey(term, "\x1b[27u"), "a write") << "Esc drawn at once";
    ASSERT_TRUE(term.WaitForText(kMenuPrompt));
    ASSERT_TRUE(term.WaitForKeyRead());
    // The line editor's keys in the protocol's form: Esc and Ctrl-A take the line back.
    term.Send("a");
    ASSERT_TRUE(term.WaitForText(kBrowserPrompt));
    term.Send("E");
    ASSERT_TRUE(term.WaitForText("Enter new Question:"));
    term.Send("abc\x1b[27uWhy\x1b[97;5uHow?\x1b[115;5u!\r");
    ASSERT_TRUE(term.WaitForText("Enter The Answer:"));
    term.Send("ok\r");
    ASSERT_TRUE(term.WaitFor([&] { return term.RowText(7) == "How!"; })) << term.ScreenText();
    term.Send("\x1b[27u\x1b[27u");
    EXPECT_EQ(term.WaitExit(), 0);
  }
  const WayOut kProtocolWaysOut[] = {
      {"Esc, Esc as CSI 27 u", "\x1b[27u\x1b[27u", 0, 0},
      {"Ctrl-\\ as CSI 92;5 u", "\x1b[92;5u", 0, 255},
      {"Ctrl-\\ as it comes without the protocol", "\x1c", 0, 255},
  };
  std::vector<WayOut> ways(std::begin(kProtocolWaysOut), std::end(kProtocolWaysOut));
  for (const WayOut& way : kWaysOut)
    if (way.signal) ways.push_back(way);
  for (const WayOut& way : ways) {
    PtyTerminal term(80, 25);
    term.AnswerKeyboardProtocol();
    ASSERT_NO_FATAL_FAILURE(ToTheBrowser(term, dir.path));
    ASSERT_NO_FATAL_FAILURE(EndThe(term, way));
    EXPECT_EQ(Count(term.RawOutput(), kKeysPopped), 1u) << way.name;
    EXPECT_TRUE(term.RawOutput().ends_with(std::string(kKeysPopped) + "\x1b[0m\x1b[?25h")) << way.name;
    EXPECT_TRUE(term.SettingsRestored()) << way.name;
  }
  PtyTerminal term(80, 25);
  ASSERT_NO_FATAL_FAILURE(ToTheBrowser(term, dir.path));
  EXPECT_EQ(term.KeyboardProtocolQuestions(), 1) << "asked";
  EXPECT_EQ(FirstAfterTheKey(term, "\x1b"), "a wait of " + std::to_string(kEscapeWaitMs) + " ms");
  ASSERT_TRUE(term.WaitForText(kMenuPrompt));
  term.Send("\x1b");
  EXPECT_EQ(term.WaitExit(), 0);
  EXPECT_EQ(term.RawOutput().find("\x1b[>"), std::string::npos) << "nothing pushed";
  EXPECT_EQ(term.RawOutput().find("\x1b[<"), std::string::npos) << "nothing popped";
}

// GNU screen (and the others whose erases keep the default background) on black:
// cells are cleared by writing spaces on black, so the screen is black edge to edge,
// also the rows a scroll brings in at the bottom.
TEST_F(TerminalKinds, ErasesThatKeepTheDefaultBackgroundAreNotUsedOnBlack) {
  for (const char* term_name : {"TERM=screen", "TERM=screen.xterm-256color", "TERM=tmux-256color"}) {
    std::remove("trivia.dat");
    PtyTerminal term(80, 25);
    term.EraseWithDefaultBackground();
    term.LeaveBackgroundUnanswered();
    for (int i = 1; i <= 24; ++i) term.Preload("shell line " + std::to_string(i) + "\r\n");
    term.Start({WDKEDIT_PATH}, dir.path, {term_name});
    // No trivia.dat: the message from the bottom row, scrolling the window up.
    ASSERT_TRUE(term.WaitForText("-Press Return-")) << term_name;
    ASSERT_TRUE(term.WaitForKeyRead()) << term_name;
    ASSERT_EQ(term.RowText(25), "-Press Return-") << term_name;
    // The first line went where the shell's cursor was; the five rows after it came
    // in with the scrolls, blank in the colour of the writing.
    for (int row = 21; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col)
        ASSERT_EQ(term.Cell(col, row).bg, 0) << term_name << " at " << col << "," << row;
    EXPECT_EQ(term.Cell(1, 20).bg, 0) << term_name;
    EXPECT_EQ(term.RowText(19), "shell line 24") << term_name;
    EXPECT_EQ(term.Cell(1, 19).bg, -1) << term_name << ": the shell's";
    term.Send("\r");
    EXPECT_EQ(term.WaitExit(), 0) << term_name;

    WriteFileBytes("trivia.dat", MakeTriviaBytes({{"Q", "A"}}));
    PtyTerminal again(80, 25);
    again.EraseWithDefaultBackground();
    again.LeaveBackgroundUnanswered();
    again.Start({WDKEDIT_PATH}, dir.path, {term_name});
    for (const char* keys : {"", "a"}) {
      again.Send(keys);
      ASSERT_TRUE(again.WaitForText(*keys ? kBrowserPrompt : kMenuPrompt)) << term_name;
      ASSERT_TRUE(again.WaitForKeyRead()) << term_name;
      EXPECT_EQ(CellsOnBlack(again), 80 * 25) << term_name << (*keys ? ": the browser" : ": the menu");
    }
    again.Send("\x1b\x1b");
    EXPECT_EQ(again.WaitExit(), 0) << term_name;
  }
}

// ---- Frames, resizes, keys typed early -------------------------------------------------

// A frame that moves the cursor across the screen is drawn with the cursor hidden;
// the cursor is shown again at its place once it is drawn. Echo stays as it was.
TEST_F(TerminalKinds, CursorHiddenWhileAFrameIsDrawn) {
  WriteFileBytes("trivia.dat", MakeTriviaBytes({{"Q0", "A0"}, {"Q1", "A1"}}));
  PtyTerminal term(80, 25);
  term.Start({WDKEDIT_PATH}, dir.path);
  ASSERT_TRUE(term.WaitForText(kMenuPrompt));
  term.Send("a");
  ASSERT_TRUE(term.WaitForText(kBrowserPrompt));
  term.ClearRawOutput();
  term.Send("N");
  ASSERT_TRUE(term.WaitFor([&] { return term.RowText(7) == "Q1" && term.RawOutput().ends_with("\x1b[?25h"); }));
  const std::string frame = term.RawOutput();
  EXPECT_TRUE(frame.starts_with("\x1b[?25l")) << ::testing::PrintToString(frame);
  EXPECT_EQ(frame.find("\x1b[?25l", 1), std::string::npos);
  EXPECT_EQ(frame.find("\x1b[?25h"), frame.size() - 6) << "shown once, at the end";
  EXPECT_TRUE(term.CursorVisible());
  EXPECT_EQ(term.Cursor().row, 13);
  EXPECT_EQ(term.Cursor().col, 16);

  term.Send("J");
  ASSERT_TRUE(term.WaitForText("Enter Account Number"));
  term.ClearRawOutput();
  term.Send("1");
  ASSERT_TRUE(term.WaitFor([&] { return !term.RawOutput().empty(); }));
  EXPECT_EQ(term.RawOutput(), "1") << "an echo on the cursor's row moves nothing";
  term.Send("\r\x1b\x1b");
  EXPECT_EQ(term.WaitExit(), 0);
}

// The refused jump's second: a resize meanwhile is drawn at once, with the refusal
// still on the screen, not after the wait.
TEST_F(TerminalKinds, ResizeDuringTheRefusalsWaitIsDrawnAtOnce) {
  PtyTerminal term(80, 25);
  ASSERT_NO_FATAL_FAILURE(StopAtTheRefusalsWait(term));
  term.ClearRawOutput();
  term.Resize(100, 30);
  term.Process().Detach();
  ASSERT_TRUE(term.WaitFor([&] { return term.RawOutput().find("\x1b[2J") != std::string::npos; }));
  EXPECT_NE(term.ScreenText().find("Number too high"), std::string::npos)
      << "the wait's screen, drawn for the new size";
  ASSERT_TRUE(term.WaitFor([&] { return term.ScreenText().find("Number too high") == std::string::npos; }))
      << "the wait goes on and ends";
  EXPECT_EQ(term.RowText(3), "Question Number [0] of[1]");
  term.Send("\x1b\x1b");
  EXPECT_EQ(term.WaitExit(), 0);
}

// Enter typed while the shell still starts the program reaches it as the line feed
// the terminal made of it in canonical mode; it is Enter all the same.
TEST_F(TerminalKinds, EnterTypedBeforeTheStartIsEnter) {
  for (const char* program : {WDKEDIT_PATH, WDKINS_PATH}) {
    PtyTerminal term(80, 25);
    term.TypeBeforeStart("\r");
    term.Start({program}, dir.path);
    if (program == std::string(WDKEDIT_PATH)) {
      // No trivia.dat: the message, and its pause takes the Enter.
      EXPECT_EQ(term.WaitExit(), 0) << "the pause took the early Enter";
      EXPECT_TRUE(term.WaitForText("-Press Return-"));
    } else {
      // The installer's menu prompt takes Enter as its default, I: the installation's
      // first screen and its pause.
      ASSERT_TRUE(term.WaitForText("<Simply The finest>")) << term.ScreenText();
      term.Send("\x1c");
      EXPECT_EQ(term.WaitExit(), 255);
    }
  }
}

// ---- No terminal -------------------------------------------------------------------------

TEST_F(TerminalKinds, NoTerminalIsAClearMessage) {
  for (const char* program : {WDKEDIT_PATH, WDKINS_PATH}) {
    std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
    for (const char* redirect : {" </dev/null", " >out.txt", " </dev/null >out.txt 2>err.txt"}) {
      std::remove("out.txt");
      std::remove("err.txt");
      PtyTerminal term(80, 25);
      term.Start({"/bin/sh", "-c", "exec " + ShellCommandOf(program) + redirect}, dir.path);
      EXPECT_EQ(term.WaitExit(), 1) << name << redirect;
      std::string err = std::string(redirect).find("2>") != std::string::npos ? ReadFileBytes("err.txt") : "";
      std::string message = name + ": needs a terminal";
      if (err.empty()) EXPECT_EQ(term.RowText(1), message) << name << redirect;
      else EXPECT_EQ(err, message + "\n") << name << redirect;
      EXPECT_EQ(ReadFileBytes("out.txt"), "") << name << redirect << ": nothing drawn";
      EXPECT_EQ(term.RawOutput().find('\x1b'), std::string::npos) << name << redirect;
    }
  }
}

}  // namespace
