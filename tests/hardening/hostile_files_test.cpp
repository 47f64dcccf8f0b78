// The real wdkedit on hostile "trivia.dat" files: random bytes, every byte value in
// the texts, length bytes of 255, no bytes at all, more records than a record number
// holds. The browser shows them as code page 437 glyphs, sends the terminal nothing
// but glyphs and its own sequences, moves, searches and jumps, and changes no record
// that is not edited.

#include <gtest/gtest.h>

#include <random>

#include "tests/editor/trivia_files.h"
#include "tests/hardening/watched_run.h"
#include "tests/support/pc_glyphs.h"
#include "tests/support/screen_texts.h"
#include "tests/support/scripted_io.h"

namespace {

std::string Bytes(int from, int to, const std::string& without = "") {
  std::string s;
  for (int b = from; b <= to; ++b)
    if (without.find(static_cast<char>(b)) == std::string::npos) s += static_cast<char>(b);
  return s;
}

// What a text shows on the terminal, one glyph per byte (a blank for 0).
std::string Glyphs(const std::string& bytes) {
  std::string s;
  for (unsigned char b : bytes) s += PcGlyph(b);
  return s;
}

struct HostileFiles : ::testing::Test {
  ScratchDir dir;
  std::string original;
  WatchedRun run;

  void StartOn(const std::string& bytes) {
    original = bytes;
    WriteFileBytes("trivia.dat", bytes);
    run.Start(WDKEDIT_PATH, dir.path);
    ASSERT_TRUE(run.term.WaitForText(kMenuPrompt));
  }
  // Sends keys and waits for the record screen of `record` of a file whose last is `last`.
  bool Shows(const std::string& keys, int record, int last) {
    run.term.Send(keys);
    std::string row = RecordNumberRow(record, last);
    bool shown =
        run.term.WaitFor([&] { return run.term.RowText(3) == row && RowStartingWith(run.term, kBrowserPrompt) > 0; });
    if (!shown)
      ADD_FAILURE() << "keys " << ::testing::PrintToString(keys) << " want " << row << "\n" << run.term.ScreenText();
    return shown;
  }
  // Esc to the menu, Esc to leave; the end every hostile file must come to.
  void LeaveCleanly() {
    run.term.Send("\x1b");
    ASSERT_TRUE(run.term.WaitFor([&] { return run.term.RowText(9) == kMenuPrompt; })) << run.term.ScreenText();
    run.term.Send("\x1b");
    EXPECT_EQ(run.ExitStatus(), 0);
    EXPECT_TRUE(run.SettingsRestored());
    EXPECT_EQ(run.ForeignBytes(), "");
  }
  std::string Trivia() { return ReadFileBytes(dir.path + "/trivia.dat"); }
};

TEST_F(HostileFiles, RandomBytes) {
  std::mt19937 random(20240601);
  std::string bytes(40 * kRecordBytes + 77, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  bytes.replace(17 * kRecordBytes, 5, "\x04Nada");
  for (int n = 0; n < 17; ++n) ASSERT_NE(bytes.substr(n * kRecordBytes, 5), "\x04Nada");
  StartOn(bytes);
  ASSERT_TRUE(Shows("a", 0, 39));
  ASSERT_TRUE(Shows("N", 1, 39));
  ASSERT_TRUE(Shows("L", 39, 39));
  ASSERT_TRUE(Shows("S", 17, 39));
  ASSERT_TRUE(Shows("J25\r", 25, 39));
  ASSERT_TRUE(Shows("P", 24, 39));
  ASSERT_TRUE(Shows("F", 0, 39));
  LeaveCleanly();
  EXPECT_EQ(Trivia(), original);
}

TEST_F(HostileFiles, EveryByteValueInQuestionsAndAnswers) {
  // Record 2 leaves out only the four bytes that move the cursor, so its screen can be
  // read glyph for glyph.
  const std::string plain = Bytes(1, 255, "\a\b\n\r");
  StartOn(MakeTriviaBytes({{Bytes(0, 254), Bytes(0, 99)}, {Bytes(1, 255), Bytes(100, 199)}, {plain, Bytes(156, 255)}}));
  ASSERT_TRUE(Shows("a", 0, 2));
  EXPECT_GT(run.term.BellCount(), 0) << "byte 7 rings the bell";
  ASSERT_TRUE(Shows("N", 1, 2));
  ASSERT_TRUE(Shows("N", 2, 2));
  std::string shown = Glyphs(plain);
  std::string rows;
  for (int r = 7; r <= 10; ++r) rows += run.term.RowText(r);
  EXPECT_EQ(rows, shown);
  EXPECT_EQ(run.term.RowText(13), Glyphs(Bytes(156, 235)));
  EXPECT_EQ(run.term.RowText(14), Glyphs(Bytes(236, 255)));

  // One edit, typed with code page glyphs: only that record changes, as typed.
  ASSERT_TRUE(Shows("J1\r", 1, 2));
  run.term.Send("E");
  ASSERT_TRUE(run.Answer("Enter new Question:", "Qu\u00e9 \u2591?\r"));
  ASSERT_TRUE(run.Answer("Enter The Answer:", "r\u00e9ponse\r"));
  LeaveCleanly();
  std::string expected = original;
  std::string edited = RecordOf(original, 1);
  edited.replace(0, 7, "\x06Qu\x82 \xb0?");
  edited.replace(kAnswerOffset, 8, "\x07R\x82PONSE");
  expected.replace(kRecordBytes, kRecordBytes, edited);
  EXPECT_EQ(Trivia(), expected);
}

TEST_F(HostileFiles, LengthBytesOf255InBothFields) {
  std::string record(kRecordBytes, '#');
  record[0] = '\xff';
  record.replace(1, 255, std::string(255, 'q'));
  record[kAnswerOffset] = '\xff';
  record.replace(kAnswerOffset + 1, 100, std::string(100, 'a'));
  StartOn(record + record);
  ASSERT_TRUE(Shows("a", 0, 1));
  std::string question;
  for (int r = 7; r <= 10; ++r) question += run.term.RowText(r);
  EXPECT_EQ(question, std::string(255, 'q')) << "the question is shown whole";
  EXPECT_EQ(run.term.RowText(13) + run.term.RowText(14), std::string(100, 'a')) << "the answer stops at its field";
  EXPECT_EQ(run.term.ScreenText().find('#'), std::string::npos) << "nothing past the fields is shown";
  ASSERT_TRUE(Shows("S\r", 0, 1));  // no slot: the message, the pause, the next pass
  ASSERT_TRUE(Shows("J1\r", 1, 1));
  LeaveCleanly();
  EXPECT_EQ(Trivia(), original);
}

TEST_F(HostileFiles, EmptyFile) {
  StartOn("");
  // Esc right behind the A: at the menu it ends the program, in a browser it would not.
  run.term.Send("a\x1b");
  EXPECT_EQ(run.ExitStatus(), 0);
  EXPECT_EQ(run.term.RowText(9), kMenuPrompt) << "back at the menu";
  EXPECT_EQ(run.term.RawOutput().find("Question Number"), std::string::npos);
  EXPECT_TRUE(run.SettingsRestored());
  EXPECT_EQ(run.ForeignBytes(), "");
  EXPECT_EQ(Trivia(), "");
}

TEST_F(HostileFiles, MoreRecordsThanARecordNumberHolds) {
  std::vector<QuestionAnswer> records = NumberedRecords(32769);
  records[32767].first = "Nada";
  records[32768].first = "Nada";
  StartOn(MakeTriviaBytes(records));
  ASSERT_TRUE(Shows("a", 0, 32767));
  ASSERT_TRUE(Shows("L", 32767, 32767));
  ASSERT_TRUE(Shows("N", 32767, 32767)) << "never past the last record";
  ASSERT_TRUE(Shows("F", 0, 32767));
  ASSERT_TRUE(Shows("S", 32767, 32767)) << "the search reaches the last record";
  ASSERT_TRUE(Shows("J32766\r", 32766, 32767));
  ASSERT_TRUE(Shows("QQ", 0, 32767)) << "the advance past the last record starts the next pass";
  LeaveCleanly();
  EXPECT_EQ(Trivia(), original);
}

}  // namespace
