// The real wdkedit in a pseudo-terminal: the browser's screens and colours, keys sent
// as the terminal's escape sequences, edits compared byte for byte, the one-second
// refusals, the failed search, a read-only file as an unprivileged user, and the
// descriptors the program holds at the menu.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "pc_palette.h"
#include "pty_terminal.h"
#include "tests/editor/trivia_files.h"
#include "tests/support/root_check.h"
#include "tests/support/screen_texts.h"
#include "tests/support/scripted_io.h"

namespace {

// Every test lays down a data file, starts the program in the scratch directory, waits for the
// menu prompt and then alternates between sending keys and waiting for the screen they should lead
// to. The waits matter: the program runs as a separate process, so a cell read before its redraw
// would show the previous screen. The fixture keeps the bytes it wrote, against which a test shows
// the file untouched or from which it builds the file an edit should leave. Rows and columns count
// from 1, records from 0.
const std::string kJumpPrompt41 = JumpPrompt(41);

// Members are destroyed in reverse order, so the terminal goes before the directory that the
// program runs in.
struct BrowserE2e : ::testing::Test {
  ScratchDir dir;
  PtyTerminal term{80, 25};
  std::string original;

  // The extra bytes follow the last whole record and so make a file whose size is no multiple of
  // the record size. A test that alters the bytes afterwards has to write the file again itself.
  void WriteTrivia(const std::vector<QuestionAnswer>& records, const std::string& extra = "") {
    original = MakeTriviaBytes(records) + extra;
    WriteFileBytes(dir.path + "/trivia.dat", original);
  }
  // A failed ASSERT_TRUE leaves only this helper; the test goes on with its next line.
  void Start(bool unprivileged = false) {
    term.Start({WDKEDIT_PATH}, ChildSetup{.cwd = dir.path, .unprivileged = unprivileged});
    ASSERT_TRUE(term.WaitForText(kMenuPrompt));
  }
  // Opens the browser from the menu.
  void OpenBrowser(const std::string& key = "a") {
    term.Send(key);
    ASSERT_TRUE(term.WaitForText(kBrowserPrompt));
  }
  // Sends keys and waits until row 3 shows the record number and the prompt is drawn.
  void Expect(const std::string& keys, int record, int last, int prompt_row = 13) {
    term.Send(keys);
    std::string row3 = RecordNumberRow(record, last);
    // The lambda reads the screen anew at each try. The record number alone would not do, because
    // the rows below it may still be unwritten when it appears.
    EXPECT_TRUE(term.WaitFor([&] { return term.RowText(3) == row3 && term.RowText(prompt_row) == kBrowserPrompt; }))
        << "keys " << ::testing::PrintToString(keys) << " want " << row3 << ", row 3 shows " << term.RowText(3);
  }
  // Esc back to the menu, Esc to leave; exit status 0.
  void Leave() {
    // Waiting for the menu between the two Esc keys shows that the first ended the browser and not
    // the program, and that the second goes to the menu.
    term.Send("\x1b");
    ASSERT_TRUE(term.WaitForText(kMenuPrompt));
    term.Send("\x1b");
    EXPECT_EQ(term.WaitExit(), 0);
  }
  // Gives the colour as the terminal numbers it. Expected values are PC colour numbers and must
  // pass through kTerminalColour before they are compared.
  int Colour(int col, int row) const { return term.Cell(col, row).fg; }
  std::string Trivia() const { return ReadFileBytes(dir.path + "/trivia.dat"); }
};

TEST_F(BrowserE2e, RecordScreenColoursAndCursor) {
  WriteTrivia(NumberedRecords(42));
  Start();
  OpenBrowser();
  Expect("J5\r", 5, 41);
  const auto& rows = kScreenOfRecord5Of41;
  for (int r = 1; r <= 13; ++r) EXPECT_EQ(term.RowText(r), rows[r - 1]) << "row " << r;
  for (int r = 14; r <= 25; ++r) EXPECT_EQ(term.RowText(r), "") << "row " << r;
  // Many of these cells lie on both sides of a colour change. In "Question Number [5] of[41]" the
  // 5 at column 18 and the 4 at column 24 have colour 13, while the brackets at 19, 23 and 26 have
  // colour 2.
  struct {
    int col, row, colour;
  } colours[] = {
      {12, 1, 10}, {21, 1, 2},   {47, 1, 10},  {1, 3, 2},   {18, 3, 13},  {19, 3, 2}, {23, 3, 2},   {24, 3, 13},
      {26, 3, 2},  {1, 6, 2},    {1, 7, 9},    {1, 9, 2},   {1, 10, 15},  {1, 12, 2}, {8, 12, 3},   {10, 12, 10},
      {11, 12, 2}, {32, 12, 10}, {57, 12, 10}, {61, 12, 2}, {70, 12, 14}, {1, 13, 2}, {15, 13, 14},
  };
  for (const auto& c : colours) EXPECT_EQ(Colour(c.col, c.row), kTerminalColour[c.colour]) << c.col << "," << c.row;
  EXPECT_EQ(term.Cursor().col, 16);
  EXPECT_EQ(term.Cursor().row, 13);
  // An empty scrollback shows that no output pushed a line off the top of the screen.
  EXPECT_TRUE(term.ScrollbackLines().empty());

  // Keys that are no command give no output at all: J behind them sends what J alone
  // sends from the same screen (record 5 redrawn after a jump to it).
  auto jump_output = [&](const std::string& keys) {
    term.ClearRawOutput();
    term.Send(keys + "J");
    EXPECT_TRUE(term.WaitFor([&] { return term.RowText(14) == kJumpPrompt41; }));
    // The prompt can be visible before the last of its output has come, so the bytes are taken
    // only once the program waits for a key.
    EXPECT_TRUE(term.WaitForKeyRead());
    std::string output = term.RawOutput();
    // Jumping to record 5 again gives the next call the same screen to start from.
    term.Send("5\r");
    EXPECT_TRUE(term.WaitFor([&] { return term.RowText(14).empty(); }));
    return output;
  };
  // This result is dropped. The screen before it came from a jump made at record 0, while later
  // calls start after a jump made at record 5; now the two outputs compared below start alike.
  jump_output("");
  const std::string jump_alone = jump_output("");
  EXPECT_NE(jump_alone, "");
  // After the plain characters come Up, F1, Left, Right, Home, Page Up and F7. F7 opens the
  // browser from the menu but does nothing inside it.
  EXPECT_EQ(jump_output("xz1 \t\x1b[A\x1bOP\x1b[D\x1b[C\x1b[H\x1b[5~\x1b[18~"), jump_alone);
  Leave();
  EXPECT_EQ(Trivia(), original);
}

// An extended PC key acts as the letter whose character code equals its scan code: Page Down is
// 81, which is Q, Down is 80, P, and Ctrl-Left is 115, a small s. Record 2 is the one free slot,
// so a search from the last record must come round to it.
TEST_F(BrowserE2e, MovingKeysAndScanCodes) {
  WriteTrivia({{"Q0", "A0"}, {"Q1", "A1"}, {"Nada", ""}, {"Q3", "A3"}, {"Q4", "A4"}, {"Q5", "A5"}});
  Start();
  OpenBrowser();
  Expect("N", 1, 5);
  Expect("\r", 2, 5);
  Expect("P", 1, 5);
  Expect("L", 5, 5);
  Expect("N", 5, 5);  // stays on the last record
  Expect("\r", 5, 5);
  Expect("F", 0, 5);
  Expect("P", 0, 5);           // stays on record 0
  Expect("\x1b[6~", 1, 5);     // Page Down is Q
  Expect("\x1b[B", 0, 5);      // Down arrow is P
  Expect("L\x1b[6~", 0, 5);    // Q on the last record ends the pass
  Expect("L\x1b[3~", 2, 5);    // Delete is S
  Expect("L\x1b[1;5D", 2, 5);  // Ctrl-Left is S
  Expect("Ls", 2, 5);
  term.Send("\x1b[19;5~");  // Ctrl-F8 is E
  ASSERT_TRUE(term.WaitForText("Enter new Question:"));
  EXPECT_EQ(term.RowText(14), "Enter new Question:");
  term.Send("\r");  // empty: nothing changes
  ASSERT_TRUE(term.WaitFor([&] { return term.RowText(14).empty() && term.RowText(13) == kBrowserPrompt; }));
  Leave();
  EXPECT_EQ(Trivia(), original);
}

// The seven extra bytes make a partial record at the end, which the edit must leave in place.
TEST_F(BrowserE2e, EditIsStoredByteForByteAndShownAsStored) {
  WriteTrivia(NumberedRecords(4), "partial");
  Start();
  OpenBrowser();
  Expect("NN", 2, 3);
  term.Send("E");
  ASSERT_TRUE(term.WaitForText("Enter new Question:"));
  term.Send("Where is `bhot`9 café?\r");
  ASSERT_TRUE(term.WaitForText("Enter The Answer:"));
  // While it is typed, the text shows its colour codes as plain characters; they take effect only
  // when the record is redrawn. The prompt has 19 characters, so column 20 holds the first typed
  // one.
  EXPECT_EQ(term.RowText(14), "Enter new Question:Where is `bhot`9 café?");
  EXPECT_EQ(Colour(20, 14), kTerminalColour[2]);
  term.Send("the `bsun, olé\r");
  // The answer is stored in capitals, but é stays small. Capitals also turn the code `b into `B,
  // which is shown as text.
  ASSERT_TRUE(term.WaitFor([&] { return term.RowText(10) == "THE `BSUN, OLé"; }));
  EXPECT_EQ(term.RowText(3), "Question Number [2] of[3]");
  EXPECT_EQ(term.RowText(7), "Where is hot café?");
  EXPECT_EQ(Colour(1, 7), kTerminalColour[9]);
  // The codes take no columns: "Where is " fills 1 to 9, the blinking "hot" 10 to 12, and "café?"
  // starts at 14 in colour 9 again.
  EXPECT_EQ(Colour(10, 7), kTerminalColour[4]);
  EXPECT_TRUE(term.Cell(10, 7).blink) << "`b in the question is red blinking";
  EXPECT_EQ(Colour(14, 7), kTerminalColour[9]);
  EXPECT_FALSE(term.Cell(14, 7).blink);
  EXPECT_EQ(Colour(5, 10), kTerminalColour[15]);
  EXPECT_FALSE(term.Cell(5, 10).blink) << "\"`B\" is no code";
  EXPECT_EQ(term.RowText(14), "");

  // Only the length bytes and the new characters change. What an older, longer text left behind
  // them in its field stays, as do the other records and the partial one. The é typed as two UTF-8
  // bytes is the single byte 82 hex on the disk, so the question's length is 22 and the answer's
  // 14.
  std::string expected = original;
  std::string question = "Where is `bhot`9 caf\x82?";
  std::string answer = "THE `BSUN, OL\x82";
  size_t at = 2 * kRecordBytes;
  expected[at] = static_cast<char>(question.size());
  expected.replace(at + 1, question.size(), question);
  expected[at + kAnswerOffset] = static_cast<char>(answer.size());
  expected.replace(at + kAnswerOffset + 1, answer.size(), answer);
  EXPECT_EQ(Trivia(), expected) << "on the disk while the screen shows it";
  Leave();
  EXPECT_EQ(Trivia(), expected);
}

TEST_F(BrowserE2e, JumpRefusalsShowForOneSecond) {
  WriteTrivia(NumberedRecords(42));
  Start();
  OpenBrowser();
  // 65541 is 65536 + 5: a number cut to 16 bits would pass as record 5 instead of being refused.
  for (auto [typed, message] : {std::pair{"65541", "Number too high "}, std::pair{"-1", "Number too low "}}) {
    term.Send("J");
    ASSERT_TRUE(term.WaitForText(kJumpPrompt41));
    EXPECT_EQ(Colour(33, 14), kTerminalColour[10]);
    // Timed from before the keys are sent, so a slow test only makes the time longer.
    auto sent = std::chrono::steady_clock::now();
    term.Send(std::string(typed) + "\r");
    ASSERT_TRUE(term.WaitForText(message));
    EXPECT_EQ(term.RowText(14), std::string(kJumpPrompt41) + typed);
    // The message ends in a space that the row's text does not include, so one is added for the
    // comparison.
    EXPECT_EQ(term.RowText(15) + " ", message);
    EXPECT_EQ(Colour(1, 15), kTerminalColour[12]);
    ASSERT_TRUE(term.WaitFor([&] { return term.RowText(15).empty(); }));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_GE(ms, 1000) << message << " shown for its second";
    EXPECT_EQ(term.RowText(3), "Question Number [0] of[41]");
  }
  // Text that is no number redraws the record with no message (and no pause: the
  // in-process tests count the waits).
  term.Send("J");
  ASSERT_TRUE(term.WaitForText("Enter Account Number"));
  // The loop above has already drawn both messages, so the output is cleared to make the search
  // below see this jump alone.
  term.ClearRawOutput();
  // This is 2 to the power 32, one more than 32 bits can hold, and it counts as text that is no
  // number.
  term.Send("4294967296\r");
  ASSERT_TRUE(term.WaitFor([&] { return term.RowText(14).empty() && term.RowText(13) == kBrowserPrompt; }));
  EXPECT_EQ(term.RawOutput().find("Number too"), std::string::npos);
  Expect("J41\r", 41, 41);
  Leave();
}

TEST_F(BrowserE2e, FailedSearchMessagePauseAndNextPass) {
  // Only the exact spelling "Nada" marks a free slot, so neither of these two records is found.
  WriteTrivia({{"Q0", "A"}, {"NADA", "A"}, {"nada", "A"}});
  Start();
  OpenBrowser();
  Expect("NN", 2, 2);
  term.Send("S");
  ASSERT_TRUE(term.WaitForText("-Press Return-"));
  EXPECT_EQ(term.RowText(14), "No Empty Slots found!");
  EXPECT_EQ(Colour(1, 14), kTerminalColour[13]);
  EXPECT_EQ(term.RowText(15), "-Press Return-");
  EXPECT_EQ(Colour(1, 15), kTerminalColour[2]);
  EXPECT_EQ(term.Cursor().row, 15);
  EXPECT_EQ(term.Cursor().col, 15);
  // The letters before Return must not be taken as commands; Return alone ends the pause, and the
  // next pass starts at record 0.
  term.Send("typed\r");
  ASSERT_TRUE(term.WaitFor([&] { return term.RowText(3) == "Question Number [0] of[2]"; }));
  EXPECT_EQ(term.RowText(15), "");
  Leave();
  EXPECT_EQ(Trivia(), original);
}

TEST_F(BrowserE2e, LongQuestionShownWholeAndDamagedAnswerClamped) {
  std::string question;
  // A length byte can state at most 255 characters. Over 80 columns they fill three rows and 15
  // columns of a fourth, which moves the answer and the prompt down by three rows, to 13 and 16.
  for (int i = 0; i < 255; ++i) question += static_cast<char>('A' + i % 26);
  WriteTrivia({{question, "SHORT"}, {"Damaged", ""}});
  // The length byte claims 255 characters where the field holds 100. The x's fill the field and
  // the y's the bytes after it, so any y on the screen would show a read past the answer.
  original[kRecordBytes + kAnswerOffset] = static_cast<char>(255);
  original.replace(kRecordBytes + kAnswerOffset + 1, 100, std::string(100, 'x'));
  original.replace(kRecordBytes + kTailOffset, 258, std::string(258, 'y'));
  WriteFileBytes(dir.path + "/trivia.dat", original);
  Start();
  OpenBrowser();
  EXPECT_EQ(term.RowText(7) + term.RowText(8) + term.RowText(9) + term.RowText(10), question);
  EXPECT_EQ(Colour(15, 10), kTerminalColour[9]);
  EXPECT_EQ(term.RowText(13), "SHORT");
  EXPECT_EQ(term.RowText(16), kBrowserPrompt);
  // The 100 characters take rows of 80 and 20, one row more than usual, so the prompt is on row
  // 14.
  Expect("N", 1, 1, 14);
  EXPECT_EQ(term.RowText(10), std::string(80, 'x'));
  EXPECT_EQ(term.RowText(11), std::string(20, 'x'));
  EXPECT_EQ(term.RowText(12), "");
  Leave();
  EXPECT_EQ(Trivia(), original);
}

TEST_F(BrowserE2e, ElevenPassesReturnToTheMenuAndTheFileIsClosedThere) {
  WriteTrivia(NumberedRecords(3));
  Start();
  // This count is the baseline: the same number at the menu after eleven passes shows that no pass
  // left a descriptor open.
  int at_menu = OpenDescriptors(term.Pid());
  ASSERT_GT(at_menu, 0);
  EXPECT_EQ(OpenDescriptors(term.Pid(), "/trivia.dat"), 0) << "the start-up check closed its opening";
  OpenBrowser();
  EXPECT_EQ(OpenDescriptors(term.Pid(), "/trivia.dat"), 1) << "open during a pass";
  // L goes to record 2, the last, and Q there ends the pass. Ten times a new pass follows at
  // record 0; the eleventh Q below leads to the menu instead.
  for (int pass = 1; pass <= 10; ++pass) Expect("LQ", 0, 2);
  term.Send("LQ");
  ASSERT_TRUE(term.WaitFor([&] { return term.RowText(9) == kMenuPrompt; }));
  EXPECT_EQ(OpenDescriptors(term.Pid(), "/trivia.dat"), 0);
  EXPECT_EQ(OpenDescriptors(term.Pid()), at_menu);
  OpenBrowser("\x1b[18~");  // F7 opens it again, at pass 1, record 0
  EXPECT_EQ(term.RowText(3), "Question Number [0] of[2]");
  Leave();
}

TEST_F(BrowserE2e, EmptyFileGoesStraightBackToTheMenu) {
  WriteTrivia({});
  Start();
  // Esc right behind the A: at the menu it ends the program, in a browser it would not.
  term.Send("a\x1b");
  EXPECT_EQ(term.WaitExit(), 0);
  EXPECT_EQ(term.RowText(9), kMenuPrompt);
  EXPECT_EQ(term.RowText(11), "Orvellan") << "the sign-off below the menu";
  // The raw output is searched because it would also hold a record screen that was drawn and then
  // erased.
  EXPECT_EQ(term.RawOutput().find("Question Number"), std::string::npos);
  EXPECT_EQ(Trivia(), "");
}

TEST_F(BrowserE2e, ReadOnlyFileAsUnprivilegedUser) {
  // Root is needed to start the program as another user, and the file mode alone would not hold
  // root itself back.
  SKIP_UNLESS_ROOT();
  WriteTrivia(NumberedRecords(3));
  ASSERT_EQ(::chmod((dir.path + "/trivia.dat").c_str(), 0444), 0);
  Start(/*unprivileged=*/true);
  EXPECT_EQ(term.RowText(1), "              -=-==-=-=-The Wandrick 3.0 0-=-=-=-=-") << "the menu works";
  term.Send("a");
  ASSERT_TRUE(term.WaitForText("Runtime error"));
  EXPECT_EQ(term.WaitExit(), 5);
  std::smatch m;
  // The match results point into the searched string, so it needs a variable that outlives the
  // call.
  std::string screen = term.ScreenText();
  EXPECT_TRUE(std::regex_search(screen, m, std::regex("Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\."))) << screen;
  EXPECT_EQ(Trivia(), original);
}

}  // namespace
