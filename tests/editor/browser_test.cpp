// The record browser on a scripted terminal: the screen, the passes, every command,
// the jump table, the empty-slot search, the scan-code keys, long and damaged
// records, files beyond 32768 records, read-only files and descriptors.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "console/screen/screen_model.h"
#include "editor/browser.h"
#include "tests/editor/browser_script.h"
#include "tests/support/root_check.h"

namespace {

// Runs the real browser against a scripted terminal and a real trivia.dat, then judges it by the
// modelled screen, the keys left unread, the time slept and the file's bytes. A test writes its
// records, queues key bursts and calls Browse, which gives kReturned when the browser ended by
// itself, kWaitingForInput when the script ran dry first, or the number of a runtime error. The
// fixture keeps the bytes last written, so a test can prove that browsing changed nothing. Tests
// with several runs start the console again on a fresh BrowserIo for each, since unread keys and
// recorded sleeps belong to that object.
struct Browser : ::testing::Test {
  void SetUp() override { StartConsole(io); }
  // Keeps the exact bytes in original as well as on disk. Calling it again replaces both, so a
  // later comparison is with the latest records.
  void WriteTrivia(const std::vector<QuestionAnswer>& records) {
    original = MakeTriviaBytes(records);
    WriteFileBytes("trivia.dat", original);
  }
  // Keys typed as bursts of their own (a lone Esc must be one).
  void Type(std::initializer_list<std::string> bursts) {
    for (const auto& b : bursts) io.Type(b);
  }
  ScratchDir dir;
  BrowserIo io;
  std::string original;
};

// ---- The screen -------------------------------------------------------------------

TEST_F(Browser, ScreenOfARecord) {
  WriteTrivia(NumberedRecords(42));
  // The first two bursts show record 5 by way of the jump prompt on row 14. The rows below 13 must
  // then be blank, which proves that the redraw removed that prompt.
  Type({"J", "5\r", "\x1b"});
  ASSERT_EQ(Browse(), kReturned);
  const auto& rows = kScreenOfRecord5Of41;
  for (int r = 1; r <= 13; ++r) EXPECT_EQ(ModelRow(r), rows[r - 1]) << "row " << r;
  for (int r = 14; r <= 25; ++r) EXPECT_EQ(ModelRow(r), "") << "row " << r;
  // Checked by cell, because the row texts compared above carry no trailing blanks.
  EXPECT_EQ(ModelCell(ConsoleScreen(), 60, 1).byte, ' ') << "the title's trailing space is written";
  struct {
    int col, row, colour;
  } colours[] = {
      {12, 1, 10},  {21, 1, 2},   {47, 1, 10}, {60, 1, 10},                              // title
      {1, 3, 2},    {18, 3, 13},  {19, 3, 2},  {20, 3, 2},   {23, 3, 2},  {24, 3, 13},   // number
      {26, 3, 2},   {1, 6, 2},    {1, 7, 9},   {1, 9, 2},    {1, 10, 15},                // texts
      {1, 12, 2},   {8, 12, 3},   {9, 12, 2},  {10, 12, 10}, {11, 12, 2}, {16, 12, 10},  // options
      {31, 12, 10}, {32, 12, 10}, {33, 12, 2}, {57, 12, 10}, {61, 12, 2}, {68, 12, 2},
      {69, 12, 2},  {70, 12, 14}, {1, 13, 2},  {15, 13, 14},  // prompt
  };
  for (const auto& c : colours) EXPECT_EQ(ModelColour(c.col, c.row), c.colour) << c.col << "," << c.row;
  // The prompt "You wish to ? :" fills columns 1 to 15 of row 13, so the cursor rests in column
  // 16.
  EXPECT_EQ(ConsoleScreen().col, 16);
  EXPECT_EQ(ConsoleScreen().row, 13);
  EXPECT_EQ(ConsoleScreen().attr & 0x0F, 3) << "cyan is left in force after the prompt";
  EXPECT_EQ(ReadFileBytes("trivia.dat"), original) << "browsing writes nothing";
}

// The second number is the last record's index and not a count: one record reads as 0 of 0.
TEST_F(Browser, NumbersOnRowThree) {
  WriteTrivia(NumberedRecords(1));
  Type({"\x1b"});
  ASSERT_EQ(Browse(), kReturned);
  EXPECT_EQ(ModelRow(3), "Question Number [0] of[0]");
  EXPECT_EQ(ModelRow(7), "Question 0");
}

TEST_F(Browser, QuestionAndAnswerColourCodesShowAsColours) {
  // A backtick and the character after it take no room on the screen. "Which is the " fills 13
  // columns, so the red text starts in column 14, its ten letters end in column 23, and the
  // question mark in column 24 is blue again.
  WriteTrivia({{"Which is the `4Red Planet`9?", "`bMARS"}});
  Type({"\x1b"});
  ASSERT_EQ(Browse(), kReturned);
  EXPECT_EQ(ModelRow(7), "Which is the Red Planet?");
  EXPECT_EQ(ModelColour(1, 7), 9);
  EXPECT_EQ(ModelColour(14, 7), 4);
  EXPECT_EQ(ModelColour(24, 7), 9);
  EXPECT_EQ(ModelRow(10), "MARS");
  EXPECT_EQ(ModelColour(1, 10), 4);
  EXPECT_TRUE(ModelBlink(1, 10)) << "`b is red blinking in the editor";
  EXPECT_FALSE(ModelBlink(1, 7));
}

// The question's length is kept in one byte, so 255 is the longest there is. These lengths fill
// three rows of 80 and put 14 or 15 characters on a fourth, which moves all that follows down by
// three rows: the answer's heading goes from row 9 to row 12 and the prompt from row 13 to row 16.
TEST_F(Browser, QuestionsOf254And255CharactersAreShownWhole) {
  for (int length : {254, 255}) {
    SCOPED_TRACE(length);
    BrowserIo script;
    StartConsole(script);
    std::string question;
    for (int i = 0; i < length; ++i) question += static_cast<char>('a' + i % 26);
    WriteTrivia({{question, "ANSWER"}});
    script.Type("\x1b");
    ASSERT_EQ(Browse(), kReturned);
    EXPECT_EQ(ModelRow(7) + ModelRow(8) + ModelRow(9) + ModelRow(10), question);
    EXPECT_EQ(ModelColour(80, 9), 9);
    // Three full rows hold 240 characters, so the last one stands in column 14 or 15 of row 10.
    EXPECT_EQ(ModelColour(length - 240, 10), 9) << "the last character is shown";
    EXPECT_EQ(ModelRow(11), "");
    EXPECT_EQ(ModelRow(12), "Trivia Answer:");
    EXPECT_EQ(ModelRow(13), "ANSWER");
    EXPECT_EQ(ModelRow(16), "You wish to ? :");
    EXPECT_EQ(ReadFileBytes("trivia.dat"), original) << "the record itself is not changed";
  }
}

TEST_F(Browser, DamagedAnswerLengthIsClampedAndNotRewritten) {
  original = MakeRecord(0, "Damaged?", "");
  // Byte 256 holds the answer's length and the field after it has room for 100 characters, so 200
  // claims twice what is there.
  original[256] = static_cast<char>(200);
  original.replace(257, 100, std::string(100, 'X'));
  // Fills the record from the end of the answer field to its last byte, 357 + 258 = 615. A T on
  // the screen would show that the answer was read past its field.
  original.replace(357, 258, std::string(258, 'T'));
  original += MakeRecord(1, "Fine", "OK");
  WriteFileBytes("trivia.dat", original);
  // Set up after the file is written, so that the test's own write is not counted.
  FileWriteWatch writes("trivia.dat");
  long long modified = ModifiedNs("trivia.dat");
  // Leaves the damaged record and comes back to it, then fails a search. Enter ends the pause and
  // with it the pass, so the last screen is record 0 again.
  Type({"N", "P", "S", "\r", "\x1b"});
  ASSERT_EQ(Browse(), kReturned);
  EXPECT_EQ(ModelRow(10), std::string(80, 'X'));
  EXPECT_EQ(ModelRow(11), std::string(20, 'X')) << "exactly the 100 bytes of the field, no tail byte";
  EXPECT_EQ(ModelRow(12), "");
  // One row lower than usual, because the clamped answer takes two rows: 80 characters and then
  // 20.
  EXPECT_EQ(ModelRow(13), "Options:(Edit, Next, Previous, First, Skip, Last, Jump, Esc to exit) :");
  EXPECT_EQ(ReadFileBytes("trivia.dat"), original);
  EXPECT_EQ(ModifiedNs("trivia.dat"), modified);
  EXPECT_FALSE(writes.Written()) << "nothing is written";
}

// ---- Passes -------------------------------------------------------------------------

TEST_F(Browser, EmptyFileShowsNothingAndReturns) {
  WriteFileBytes("trivia.dat", "");
  // This key must stay in the queue. With no record the last index is -1 and a pass ends as it
  // starts, so all the passes go by without a read.
  io.Type("N");
  EXPECT_EQ(Browse(), kReturned);
  EXPECT_EQ(ModelText(), "") << "nothing is drawn";
  EXPECT_EQ(io.chunks.size(), 1u) << "no key is read";
  EXPECT_EQ(ReadFileBytes("trivia.dat"), "");
}

TEST_F(Browser, FileShorterThanOneRecordIsEmpty) {
  // One byte short of a whole record of 615 bytes.
  WriteFileBytes("trivia.dat", std::string(614, 'z'));
  EXPECT_EQ(Browse(), kReturned);
  EXPECT_EQ(ModelText(), "");
  EXPECT_EQ(ReadFileBytes("trivia.dat"), std::string(614, 'z'));
}

TEST_F(Browser, OneRecordFirstLastPreviousNextStayOnIt) {
  WriteTrivia(NumberedRecords(1));
  // All five keys arrive in one burst and none of them may end the pass; on a last record only Q
  // does that.
  Type({"FLPN\r"});
  EXPECT_EQ(Browse(), kWaitingForInput);
  EXPECT_EQ(ShownRecord(), 0);
  EXPECT_EQ(ShownLast(), 0);
}

// Ten ends of a pass and the browser goes on at record 0; the eleventh end returns
// and leaves the key after it for the menu. Every way a pass ends counts; a jump to
// the last record does not.
TEST_F(Browser, TheEleventhEndOfAPassReturns) {
  const struct {
    const char* name;
    int records;
    std::vector<std::string> pass_end;  // the bursts that end one pass
  } cases[] = {
      {"Q on the only record", 1, {"Q"}},
      {"L, then Q on the last record", 5, {"LQ"}},
      {"a jump to the last record, then Q", 3, {"J2\rQ"}},
      {"a failed search and its pause", 3, {"S", "\r"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTrivia(NumberedRecords(c.records));
    BrowserIo ten;
    StartConsole(ten);
    // Ten ends use up the script, so the run must stop in front of a freshly drawn record 0. The
    // second run adds one more end and must return instead; together they fix the limit from both
    // sides.
    for (int pass = 0; pass < 10; ++pass)
      for (const auto& burst : c.pass_end) ten.Type(burst);
    EXPECT_EQ(Browse(), kWaitingForInput) << "ten passes ended, the eleventh shows record 0";
    EXPECT_EQ(ShownRecord(), 0);

    BrowserIo eleven;
    StartConsole(eleven);
    for (int pass = 0; pass < 11; ++pass)
      for (const auto& burst : c.pass_end) eleven.Type(burst);
    // A burst of its own, so that it can be counted as one chunk left over.
    eleven.Type("N");
    EXPECT_EQ(Browse(), kReturned) << "the eleventh end of a pass ends the last pass";
    EXPECT_EQ(eleven.chunks.size(), 1u) << "the key after it is left for the menu";
    EXPECT_EQ(ReadFileBytes("trivia.dat"), original);
  }
}

TEST_F(Browser, EscReturnsAtOnceAndANewBrowseStartsAtRecordZero) {
  WriteTrivia(NumberedRecords(4));
  // The last N stays queued when Esc returns. The second Browse runs on the same terminal and
  // takes it, going from record 0 to 1; had the position been kept, it would show 3.
  Type({"NN", "\x1b", "N"});
  EXPECT_EQ(Browse(), kReturned);
  EXPECT_EQ(ShownRecord(), 2);
  EXPECT_EQ(io.chunks.size(), 1u);
  EXPECT_EQ(Browse(), kWaitingForInput);
  EXPECT_EQ(ShownRecord(), 1) << "a new browse starts at record 0";
}

TEST_F(Browser, MovingKeysShowTheRecordTheyLeadTo) {
  WriteTrivia(NumberedRecords(10));
  // Each string is one burst played from record 0 of 0 to 9. For "LPQQ" the path is 9, 8, then Q
  // moves on to 9, and the second Q ends the pass there, so the next pass shows 0.
  const struct {
    std::string keys;
    int shown;
  } cases[] = {
      {"", 0},   {"N", 1},  {"\r", 1}, {"NNN", 3}, {"NNNP", 2}, {"P", 0},  {"PP", 0},  {"NP", 0},
      {"L", 9},  {"LP", 8}, {"LN", 9}, {"L\r", 9}, {"LNNN", 9}, {"LF", 0}, {"NNF", 0}, {"Q", 1},
      {"LQ", 0}, {"n", 1},  {"lp", 8}, {"f", 0},   {"q", 1},    {"QQ", 2}, {"LPQ", 9}, {"LPQQ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("keys \"" + c.keys + "\"");
    BrowserIo script;
    StartConsole(script);
    if (!c.keys.empty()) script.Type(c.keys);
    EXPECT_EQ(Browse(), kWaitingForInput);
    EXPECT_EQ(ShownRecord(), c.shown);
    EXPECT_EQ(ModelRow(7), "Question " + std::to_string(c.shown));
  }
  EXPECT_EQ(ReadFileBytes("trivia.dat"), original);
}

TEST_F(Browser, OtherKeysDoNothingAtAll) {
  WriteTrivia(NumberedRecords(10));
  // One burst, so that a single read takes both keys and the second read comes with record 2
  // already drawn. The check on the output's length below counts on this.
  Type({"NN"});
  // Letters, digits, controls, and keys whose scan code is no command letter: F1 (59),
  // F7 (65, "A"), Up (72, "H"), Left (75, "K"), Right (77, "M"), Home (71, "G"),
  // End (79, "O"), PgUp (73, "I"), Insert (82, "R"), Shift-F3 (86, "V"), F11, F12.
  const char* ignored[] = {"x",      "A",       "z",       "1",         " ",        "\t",      "\x03",   "\x08",
                           "\x7f",   "?",       "\x1bOP",  "\x1b[18~",  "\x1b[A",   "\x1b[D",  "\x1b[C", "\x1b[H",
                           "\x1b[F", "\x1b[5~", "\x1b[2~", "\x1b[1;2R", "\x1b[23~", "\x1b[24~"};
  for (const char* k : ignored) io.Type(k);
  EXPECT_EQ(Browse(), kWaitingForInput);
  EXPECT_EQ(ShownRecord(), 2);
  // Guards the index below and makes sure that there are later reads to compare.
  ASSERT_GE(io.output_at_read.size(), 3u);
  // After the screen for record 2 went out, no ignored key added any output.
  size_t drawn = io.output_at_read[1];
  for (size_t i = 1; i < io.output_at_read.size(); ++i) EXPECT_EQ(io.output_at_read[i], drawn) << "read " << i;
  EXPECT_EQ(io.slept_ms, 0);
}

// ---- Keys without a character ---------------------------------------------------------

TEST_F(Browser, ScanCodeKeysActAsTheirLetters) {
  // The only empty slot is record 2, so a key that acts as S is told from the others by where it
  // lands.
  WriteTrivia({{"Q0", "A0"}, {"Q1", "A1"}, {"Nada", ""}, {"Q3", "A3"}, {"Q4", "A4"}, {"Q5", "A5"}});
  // A key without a character is taken by its scan code, read as a letter: Down is 80, "P", and
  // Delete is 83, "S". Each sequence is a burst of its own, and the expected record follows from
  // the letter: three N and then Down give 3 - 1 = 2.
  const struct {
    const char* name;
    std::vector<std::string> keys;
    int shown;
  } cases[] = {
      {"Down arrow is P", {"NNN", "\x1b[B"}, 2},
      {"Down arrow (SS3) is P", {"NNN", "\x1bOB"}, 2},
      {"Down arrow on 0 stays", {"\x1b[B"}, 0},
      {"Page Down is Q", {"\x1b[6~"}, 1},
      {"Page Down on the last record ends the pass", {"L", "\x1b[6~"}, 0},
      {"Delete is S", {"L", "\x1b[3~"}, 2},
      {"Ctrl-Left is S", {"L", "\x1b[1;5D"}, 2},
      {"Ctrl-F9 (102, f) is F", {"NNNN", "\x1b[20;5~"}, 0},
      {"Alt-F5 (108, l) is L", {"\x1b[15;3~"}, 5},
      {"Alt-F7 (110, n) is N", {"\x1b[18;3~"}, 1},
      {"Alt-F9 (112, p) is P", {"NN", "\x1b[20;3~"}, 1},
      {"Alt-F10 (113, q) is Q", {"L", "\x1b[21;3~"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BrowserIo script;
    StartConsole(script);
    for (const auto& k : c.keys) script.Type(k);
    EXPECT_EQ(Browse(), kWaitingForInput);
    EXPECT_EQ(ShownRecord(), c.shown);
  }
}

TEST_F(Browser, CtrlF8IsEdit) {
  WriteTrivia(NumberedRecords(3));
  // The scan code of Ctrl-F8 is 101, "e".
  Type({"N", "\x1b[19;5~"});
  EXPECT_EQ(Browse(), kWaitingForInput);
  EXPECT_EQ(ModelRow(14), "Enter new Question:^C") << "waits for the new question";
}

TEST_F(Browser, AltF3IsJump) {
  WriteTrivia(NumberedRecords(3));
  // The scan code of Alt-F3 is 106, "j".
  Type({"\x1b[13;3~", "2\r"});
  EXPECT_EQ(Browse(), kWaitingForInput);
  EXPECT_EQ(ShownRecord(), 2);
}

// ---- Jump -----------------------------------------------------------------------------

TEST_F(Browser, JumpPromptAndRefusalScreens) {
  WriteTrivia(NumberedRecords(42));
  // Both refusals come after a jump that worked, so record 5 must still be shown at the end. Each
  // refusal waits one second, and the snapshots taken at those waits keep screens that the next
  // redraw wipes out.
  Type({"J", "5\r", "J", "42\r", "J", "-1\r"});
  EXPECT_EQ(Browse(), kWaitingForInput);
  EXPECT_EQ(ShownRecord(), 5);
  ASSERT_EQ(io.at_sleep.size(), 2u);
  const auto& high = io.at_sleep[0];
  // The rows count from 0 here, so index 12 is screen row 13.
  EXPECT_EQ(high.rows[12], "You wish to ? :");
  EXPECT_EQ(high.rows[13], "Enter Account Number To jump to(0 - 41) :42");
  EXPECT_EQ(high.rows[14], "Number too high");
  EXPECT_EQ(high.colours[14], 12);
  const auto& low = io.at_sleep[1];
  EXPECT_EQ(low.rows[13], "Enter Account Number To jump to(0 - 41) :-1");
  EXPECT_EQ(low.rows[14], "Number too low");
  EXPECT_EQ(low.colours[14], 12);
  EXPECT_EQ(io.slept_ms, 2000);
}

TEST_F(Browser, JumpPromptColours) {
  WriteTrivia(NumberedRecords(42));
  // No Enter follows, so the run stops inside the typed line and the prompt stays on the screen to
  // be looked at.
  Type({"J", "12"});
  EXPECT_EQ(Browse(), kWaitingForInput);
  EXPECT_EQ(ModelRow(14), "Enter Account Number To jump to(0 - 41) :12^C");
  EXPECT_EQ(ModelColour(1, 14), 2);
  // Columns 33 to 38 hold the range "0 - 41". Its digits are bright green, while the bracket in
  // column 39 is back to plain green.
  EXPECT_EQ(ModelColour(33, 14), 10);
  EXPECT_EQ(ModelColour(38, 14), 10);
  EXPECT_EQ(ModelColour(39, 14), 2);
  EXPECT_EQ(ModelColour(42, 14), 2) << "the typed number echoes in green";
}

TEST_F(Browser, JumpTable) {
  WriteTrivia(NumberedRecords(42));
  // The outcomes part by the 32-bit value typed. One within 0 to 41 goes, and one outside is
  // refused with a message. Text that is no number, or does not fit 32 bits, only draws the record
  // again: 2147483647 is too high, but 2147483648 redraws.
  enum Outcome { kGoes, kTooHigh, kTooLow, kRedraws };
  const struct {
    std::string typed;
    Outcome outcome;
    int target;
  } cases[] = {
      {"0", kGoes, 0},
      {"41", kGoes, 41},
      {"7", kGoes, 7},
      {"+7", kGoes, 7},
      {"007", kGoes, 7},
      {"  7", kGoes, 7},
      {"7 and more", kGoes, 7},
      {"$1F", kGoes, 31},
      {"$29", kGoes, 41},
      {"-0", kGoes, 0},
      {"42", kTooHigh, 0},
      {"100", kTooHigh, 0},
      {"32767", kTooHigh, 0},
      {"32768", kTooHigh, 0},
      {"65535", kTooHigh, 0},
      {"65536", kTooHigh, 0},
      {"65541", kTooHigh, 0},  // 5 in 16 bits: never a low record number
      {"$FFFF", kTooHigh, 0},
      {"$10005", kTooHigh, 0},
      {"2147483647", kTooHigh, 0},
      {"$7FFFFFFF", kTooHigh, 0},
      {"-1", kTooLow, 0},
      {"-$1", kTooLow, 0},
      {"-32768", kTooLow, 0},
      {"-32769", kTooLow, 0},
      {"-65531", kTooLow, 0},
      {"-2147483648", kTooLow, 0},
      {"$FFFFFFFF", kTooLow, 0},  // hexadecimal is 32 bits: -1
      {"2147483648", kRedraws, 0},
      {"4294967296", kRedraws, 0},
      {"99999999999", kRedraws, 0},
      {"-2147483649", kRedraws, 0},
      {"$100000000", kRedraws, 0},
      {"abc", kRedraws, 0},
      {"5x", kRedraws, 0},
      {"x5", kRedraws, 0},
      {"1.5", kRedraws, 0},
      {"$", kRedraws, 0},
      {"+", kRedraws, 0},
      {"-", kRedraws, 0},
      {"--1", kRedraws, 0},
      {"$G", kRedraws, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    BrowserIo script;
    StartConsole(script);
    script.Type("J");
    // Every case starts from record 5, so an entry that is refused or not understood must leave 5
    // as the place to go on from.
    script.Type("5\r");
    script.Type("J");
    script.Type(c.typed + "\r");
    script.Type("N");  // the next key: the typed line took nothing of it
    EXPECT_EQ(Browse(), kWaitingForInput);
    int expected = 5;
    // The message must be checked as well as the record. If 65541 were cut to 16 bits it would
    // become 5, the very record the browser stands on, and the record shown after N would be 6
    // either way.
    switch (c.outcome) {
      case kGoes:
        expected = c.target;
        EXPECT_TRUE(script.at_sleep.empty());
        break;
      case kTooHigh:
        ASSERT_EQ(script.at_sleep.size(), 1u);
        EXPECT_EQ(script.at_sleep[0].rows[14], "Number too high");
        break;
      case kTooLow:
        ASSERT_EQ(script.at_sleep.size(), 1u);
        EXPECT_EQ(script.at_sleep[0].rows[14], "Number too low");
        break;
      case kRedraws:
        EXPECT_TRUE(script.at_sleep.empty()) << "no message, no wait";
        break;
    }
    EXPECT_EQ(script.slept_ms, (c.outcome == kTooHigh || c.outcome == kTooLow) ? 1000 : 0);
    // The closing N adds one, except on the last record: a jump to 7 shows 8, a refusal shows 6,
    // and a jump to 41 stays on 41.
    EXPECT_EQ(ShownRecord(), std::min(expected + 1, 41)) << "then N";
  }
}

TEST_F(Browser, JumpWaitsThroughEmptyLines) {
  WriteTrivia(NumberedRecords(42));
  // Neither an empty line nor one of blanks counts as an answer. The prompt goes on waiting
  // without a message until 9 is typed.
  Type({"J", "\r", "   \r", "9\r"});
  EXPECT_EQ(Browse(), kWaitingForInput);
  EXPECT_EQ(ShownRecord(), 9);
  EXPECT_EQ(io.slept_ms, 0);
}

TEST_F(Browser, AfterAJumpEditWaitsForTheQuestion) {
  WriteTrivia(NumberedRecords(5));
  // Nothing of the jump's typed line may be left over, or the edit would take it as the new
  // question instead of waiting.
  Type({"J", "3\r", "E"});
  EXPECT_EQ(Browse(), kWaitingForInput);
  EXPECT_EQ(ShownRecord(), 3);
  EXPECT_EQ(ModelRow(14), "Enter new Question:^C");
  EXPECT_EQ(ReadFileBytes("trivia.dat"), original);
}

// ---- Empty-slot search -------------------------------------------------------------------

std::vector<QuestionAnswer> SlotRecords() {
  // Only records 3 and 7 have exactly "Nada" as their question. The others differ in case, by a
  // blank before or after, or by a longer word. The two slots have different answers, since the
  // answer plays no part in the match.
  return {{"Q0", "A"},    {"nada", "A"}, {"NADA", "A"}, {"Nada", ""}, {"Nada ", "A"}, {" Nada", "A"},
          {"Nadas", "A"}, {"Nada", "B"}, {"Q8", "A"},   {"Q9", "A"},  {"Q10", "A"},   {"nada", "A"}};
}

TEST_F(Browser, SearchFindsTheFirstNadaWhereverTheBrowserStands) {
  WriteTrivia(SlotRecords());
  // The search runs from record 0 and not from where the browser stands. From record 9, from the
  // later slot 7, or from slot 3 itself it lands on 3 each time.
  const struct {
    std::vector<std::string> keys;
  } cases[] = {
      {{"S"}},        {{"NNNNN", "S"}},  {{"J", "9\r", "S"}}, {{"L", "S"}},
      {{"NNN", "S"}}, {{"S", "S", "S"}}, {{"J", "7\r", "S"}},
  };
  for (const auto& c : cases) {
    BrowserIo script;
    StartConsole(script);
    for (const auto& k : c.keys) script.Type(k);
    EXPECT_EQ(Browse(), kWaitingForInput);
    EXPECT_EQ(ShownRecord(), 3);
    EXPECT_EQ(ModelRow(7), "Nada");
  }
  EXPECT_EQ(ReadFileBytes("trivia.dat"), original);
}

TEST_F(Browser, SearchFindsSlotsAtTheEndsAndAcrossBlocks) {
  // The slots sit on both sides of records 64 and 128 and at both ends of the file, where a search
  // in blocks could miss one or be off by one.
  for (int slot : {0, 1, 62, 63, 64, 65, 127, 128, 129, 199}) {
    SCOPED_TRACE(slot);
    std::vector<QuestionAnswer> records = NumberedRecords(200);
    records[static_cast<size_t>(slot)].first = "Nada";
    // A second slot right behind the first makes a search that skips one, or that keeps the last
    // match, show the wrong number. Record 199 has no neighbour to mark.
    if (slot + 1 < 200) records[static_cast<size_t>(slot) + 1].first = "Nada";
    WriteTrivia(records);
    BrowserIo script;
    StartConsole(script);
    // Starts from the last record, so the search must go back to reach all but the last slot.
    script.Type("LS");
    EXPECT_EQ(Browse(), kWaitingForInput);
    EXPECT_EQ(ShownRecord(), slot);
  }
}

TEST_F(Browser, FailedSearchShowsTheMessageAndPausesThenEndsThePass) {
  WriteTrivia({{"Q0", "A"}, {"NADA", "A"}, {"Nada.", "A"}, {"nada", "A"}});
  // The script ends at the pause, which keeps the message on the screen. The second run below
  // types through it.
  Type({"NN", "S"});
  EXPECT_EQ(Browse(), kWaitingForInput);
  EXPECT_EQ(ModelRow(13), "You wish to ? :");
  EXPECT_EQ(ModelRow(14), "No Empty Slots found!");
  EXPECT_EQ(ModelColour(1, 14), 13);
  EXPECT_EQ(ModelRow(15), "-Press Return-^C") << "the pause waits for Enter";
  EXPECT_EQ(ModelColour(1, 15), 2) << "the pause is in the green the message left";

  BrowserIo again;
  StartConsole(again);
  again.Type("NN");
  again.Type("S");
  // The pause takes the whole line. It holds command letters such as n, which would move the
  // browser off record 0 if they got through as keys.
  again.Type("anything typed\r");
  EXPECT_EQ(Browse(), kWaitingForInput);
  EXPECT_EQ(ShownRecord(), 0) << "the next pass starts at record 0";
  EXPECT_EQ(ReadFileBytes("trivia.dat"), original);
}

TEST_F(Browser, AfterAJumpTheFailedSearchPauseWaitsForEnter) {
  WriteTrivia(NumberedRecords(5));
  // The Enter that ended the jump's number must not also end this pause.
  Type({"J", "3\r", "S"});
  EXPECT_EQ(Browse(), kWaitingForInput);
  EXPECT_EQ(ModelRow(15), "-Press Return-^C");
}

// ---- Files beyond 32768 records ---------------------------------------------------------------

struct LargeFile : Browser {
  // More than a signed 16-bit record number can reach: its highest value is 32767, so records
  // 32768 to 39999 lie out of the browser's range.
  static constexpr std::int64_t kRecords = 40000;
  // Makes the file by setting its length alone. It reads as zero bytes throughout, so each
  // question is empty and no record is a slot until PutRecord writes one.
  void MakeSparse() {
    int fd = ::open("trivia.dat", O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kRecords * 615 + 17), 0);  // 17 bytes past the last whole record
    ::close(fd);
  }
  // Writes one record in place at n * 615 and leaves the rest of the file alone. MakeRecord gets
  // the number cut to three digits, 767 for record 32767, so tests tell records apart by their
  // question.
  void PutRecord(std::int64_t n, const std::string& question) {
    int fd = ::open("trivia.dat", O_RDWR);
    std::string r = MakeRecord(static_cast<int>(n % 1000), question, "X");
    ASSERT_EQ(::pwrite(fd, r.data(), r.size(), n * 615), static_cast<ssize_t>(r.size()));
    ::close(fd);
  }
  // Gives -1 when the file cannot be looked up, which no expected length equals.
  off_t Size() {
    struct stat st;
    return ::stat("trivia.dat", &st) == 0 ? st.st_size : -1;
  }
};

TEST_F(LargeFile, BrowsesTheFirst32768RecordsAndNeverWraps) {
  MakeSparse();
  PutRecord(32767, "Record 32767");
  // This record exists but must never be shown: it lies one past the last number the browser uses.
  PutRecord(32768, "Record 32768");
  Type({"L"});
  EXPECT_EQ(Browse(), kWaitingForInput);
  EXPECT_EQ(ModelRow(3), "Question Number [32767] of[32767]");
  EXPECT_EQ(ModelRow(7), "Record 32767");

  // On 32767 both N and Enter stay, where one step more would wrap a 16-bit number to -32768. Q
  // ends the pass there, and a jump to 32768 is refused and leaves record 0.
  const struct {
    std::vector<std::string> keys;
    int shown;
  } cases[] = {
      {{"LN"}, 32767},       {{"L\r"}, 32767},   {{"LQ"}, 0},     {{"J", "32767\r"}, 32767},
      {{"J", "32768\r"}, 0}, {{"J", "-1\r"}, 0}, {{"LP"}, 32766},
  };
  for (const auto& c : cases) {
    BrowserIo script;
    StartConsole(script);
    for (const auto& k : c.keys) script.Type(k);
    EXPECT_EQ(Browse(), kWaitingForInput);
    EXPECT_EQ(ShownRecord(), c.shown);
  }
  BrowserIo prompt;
  StartConsole(prompt);
  prompt.Type("J");
  EXPECT_EQ(Browse(), kWaitingForInput);
  EXPECT_EQ(ModelRow(14), "Enter Account Number To jump to(0 - 32767) :^C");
  EXPECT_EQ(Size(), kRecords * 615 + 17);
}

TEST_F(LargeFile, SearchCoversRecord32767ButNoFurther) {
  MakeSparse();
  // Both slots lie past the range, so the search must fail although the file holds them. The slot
  // added later at 32767 is the last one it may find.
  PutRecord(32768, "Nada");
  PutRecord(39999, "Nada");
  Type({"S"});
  EXPECT_EQ(Browse(), kWaitingForInput);
  EXPECT_EQ(ModelRow(14), "No Empty Slots found!");

  PutRecord(32767, "Nada");
  BrowserIo again;
  StartConsole(again);
  again.Type("S");
  EXPECT_EQ(Browse(), kWaitingForInput);
  EXPECT_EQ(ShownRecord(), 32767);
  EXPECT_EQ(Size(), kRecords * 615 + 17);
}

TEST_F(LargeFile, SearchReadsInLargeSequentialBlocks) {
  MakeSparse();
  long reads = ProcessIoCounter("syscr");
  long bytes = ProcessIoCounter("rchar");
  // The counters come back as -1 where there are none, and the differences taken below would then
  // mean nothing.
  ASSERT_TRUE(reads >= 0 && bytes >= 0) << "no /proc/self/io";
  // With no slot in the file the search reads the whole range. Enter then ends the pause and the
  // pass, and Esc leaves from the second screen.
  Type({"S", "\r", "\x1b"});
  EXPECT_EQ(Browse(), kReturned);
  long read_calls = ProcessIoCounter("syscr") - reads;
  long read_bytes = ProcessIoCounter("rchar") - bytes;
  // Two screens of one record each, and the search: 32768 records in blocks of 64 or
  // more, 512 reads at most; one read a record would be 32768.
  EXPECT_LE(read_calls, 2 + 512 + 4) << read_calls;
  EXPECT_GE(read_calls, 3) << "the counter counts";
  // The lower bound proves that the whole range was read, the upper that no part of it was read
  // twice. The four records to spare cover the two screens.
  EXPECT_GE(read_bytes, 32768L * 615);
  EXPECT_LE(read_bytes, 32768L * 615 + 4 * 615);
}

TEST_F(Browser, TrailingBytesOfAPartialRecordAreNeverShownOrCounted) {
  WriteTrivia(NumberedRecords(3));
  // 300 bytes are less than one record, so the last index stays 2 after the three whole ones.
  original += std::string(300, 'Z');
  WriteFileBytes("trivia.dat", original);
  Type({"LN\r", "S", "\r", "L"});
  EXPECT_EQ(Browse(), kWaitingForInput);
  EXPECT_EQ(ModelRow(3), "Question Number [2] of[2]");
  EXPECT_EQ(ReadFileBytes("trivia.dat"), original);
}

// ---- Failures and descriptors -----------------------------------------------------------------

TEST_F(Browser, MissingFileEndsWithErrorTwo) {
  // No test file was written, so opening fails. The error's number is both the run's result and
  // part of the message.
  EXPECT_EQ(Browse(), 2);
  EXPECT_NE(io.output.find("Runtime error 002 at "), std::string::npos);
}

TEST_F(Browser, ReadOnlyFileMenuWorksAndAEndsWithErrorFive) {
  // File modes do not hold root back, so the part under test must run as another user, and only
  // root can start it that way.
  SKIP_UNLESS_ROOT();
  WriteTrivia(NumberedRecords(3));
  ASSERT_EQ(::chmod("trivia.dat", 0444), 0);
  int status = RunAsUnprivileged([] {
    BrowserIo child;
    StartConsole(child);
    child.Type("a");
    int end = RunUntilEnd([] {
      CheckTriviaFile();
      EditorMainMenu();
    });
    bool menu_shown = ModelRow(9) == "Your Desire(Esc to Quit) :";
    bool reported = child.output.find("Runtime error 005 at ") != std::string::npos;
    // The checks made in the child come back through its status alone. A missing menu or message
    // turns 5 into 105, so a plain 5 stands for all three conditions.
    return menu_shown && reported ? end : 100 + end;
  });
  EXPECT_EQ(status, 5);
  EXPECT_EQ(ReadFileBytes("trivia.dat"), original);
}

TEST_F(Browser, FileShrinkingUnderTheSearchIsAFailedRead) {
  // Another program cuts the file while the browser waits: the guarded read fails.
  WriteTrivia(NumberedRecords(100));
  struct ShrinkingIo : BrowserIo {
    bool cut = false;
    int Read(unsigned char* b, int n, int t) override {
      if (!cut) {
        // Cuts only once, at the first read of a key. By then record 0 is drawn and the browser
        // has counted 100 records, of which 10 are left when S arrives.
        cut = true;
        EXPECT_EQ(::truncate("trivia.dat", 10 * 615), 0);
      }
      return BrowserIo::Read(b, n, t);
    }
  } script;
  StartConsole(script);
  script.Type("S");
  EXPECT_EQ(Browse(), 100);
  EXPECT_NE(script.output.find("Runtime error 100 at "), std::string::npos);

  // A slot among the records that are still there is found, as record-by-record reads would.
  std::vector<QuestionAnswer> records = NumberedRecords(100);
  // Record 7 is among the ten that survive the cut, so the search must find it before the missing
  // records matter.
  records[7].first = "Nada";
  // Restores all 100 records, since the first run left the file cut to 10.
  WriteTrivia(records);
  ShrinkingIo again;
  StartConsole(again);
  again.Type("S");
  EXPECT_EQ(Browse(), kWaitingForInput);
  EXPECT_EQ(ShownRecord(), 7);
}

TEST_F(Browser, NoDescriptorLeakOverManyPassesAndEntries) {
  WriteTrivia({{"Q0", "A"}, {"Q1", "A"}, {"Q2", "A"}});
  int before = OpenDescriptors();
  // A count of zero or less would mean that descriptors cannot be counted here, and the
  // comparisons below would prove nothing.
  ASSERT_GT(before, 0);
  for (int round = 0; round < 40; ++round) {
    BrowserIo script;
    StartConsole(script);
    // Looks at the descriptors during the run in every tenth round: 0, 10, 20 and 30.
    script.count_trivia_descriptors = round % 10 == 0;
    // An edit, a failed search, a refused jump, then passes until the browser returns.
    script.Type("E");
    script.Type("Question " + std::to_string(round) + "\r");
    script.Type("answer\r");
    script.Type("S");
    script.Type("\r");
    script.Type("J");
    script.Type("-1\r");
    std::string passes;
    // The failed search has already ended one pass and the refused jump ends none, so ten more
    // ends make the eleven that return.
    for (int i = 0; i < 10; ++i) passes += "LQ";
    script.Type(passes);
    ASSERT_EQ(Browse(), kReturned) << "round " << round;
    EXPECT_EQ(OpenDescriptors(), before) << "round " << round;
    EXPECT_EQ(OpenDescriptors(0, "/trivia.dat"), 0);
    if (script.count_trivia_descriptors) {
      ASSERT_FALSE(script.trivia_descriptors_at_read.empty());
      for (int n : script.trivia_descriptors_at_read) EXPECT_EQ(n, 1) << "one opening at a time, never two";
    }
    // Leaving by Esc, and by the end of the input, also closes the file.
    BrowserIo esc;
    StartConsole(esc);
    esc.Type("N");
    esc.Type("\x1b");
    ASSERT_EQ(Browse(), kReturned);
    BrowserIo cut;
    StartConsole(cut);
    cut.Type("N");
    ASSERT_EQ(Browse(), kWaitingForInput);
    EXPECT_EQ(OpenDescriptors(), before) << "round " << round;
  }
  // The forty edits each rewrote a record in place, so the file has not grown.
  EXPECT_EQ(ReadFileBytes("trivia.dat").size(), 3 * kRecordBytes);
}

TEST_F(Browser, MenuRunsTheBrowserAgainAfterItReturns) {
  WriteTrivia(NumberedRecords(3));
  std::string passes;
  // Eleven ends of a pass bring the browser back to the menu, so the F7 that follows is read
  // there.
  for (int i = 0; i < 11; ++i) passes += "LQ";
  io.Type("a");
  io.Type(passes);
  io.Type("\x1b[18~");  // F7 opens it again
  io.Type("N");
  // The first Esc leaves the browser and the second the menu. They are separate bursts because a
  // lone Esc must be one.
  io.Type("\x1b");
  io.Type("\x1b");
  int before = OpenDescriptors();
  EXPECT_EQ(RunUntilEnd([] { EditorMainMenu(); }), kReturned);
  EXPECT_EQ(ModelRow(9), "Your Desire(Esc to Quit) :");
  EXPECT_EQ(ModelRow(13), "(555)555-0137");
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
