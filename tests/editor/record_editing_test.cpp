// Record editing on a scripted terminal: the prompts, what is stored and what is
// kept, byte for byte, and that the record is written once and read back for the screen.

#include <gtest/gtest.h>

#include "editor/record_editing.h"
#include "tests/editor/browser_script.h"

namespace {

struct Editing : ::testing::Test {
  void SetUp() override {
    StartConsole(io);
    original = MakeTriviaBytes(
        {{"First question?", "FIRST"}, {"What colour is the sky?", "BLUE"}, {"Third question?", "THIRD"}});
    original += "trailing bytes";  // not a whole record: never touched
    WriteFileBytes("trivia.dat", original);
  }
  // Goes to record 1 and presses E, then types the given lines, then Esc.
  int EditRecordOne(const std::vector<std::string>& lines) {
    io.Type("N");
    io.Type("E");
    for (const auto& l : lines) io.Type(l + "\r");
    io.Type("\x1b");
    return Browse();
  }
  // Record 1 as it should be stored: the question and answer replaced, all else as it was.
  std::string Expected(const std::string& question, const std::string* answer) {
    std::string r = RecordOf(original, 1);
    r[0] = static_cast<char>(question.size());
    r.replace(1, question.size(), question);
    if (answer) {
      r[kAnswerOffset] = static_cast<char>(answer->size());
      r.replace(kAnswerOffset + 1, answer->size(), *answer);
    }
    return original.substr(0, kRecordBytes) + r + original.substr(2 * kRecordBytes);
  }
  ScratchDir dir;
  BrowserIo io;
  std::string original;
};

TEST_F(Editing, PromptsAndEchoColours) {
  io.Type("N");
  io.Type("E");
  io.Type("New question\r");
  io.Type("new answer");
  EXPECT_EQ(Browse(), kWaitingForInput);
  EXPECT_EQ(ModelRow(13), "You wish to ? :");
  EXPECT_EQ(ModelRow(14), "Enter new Question:New question");
  EXPECT_EQ(ModelRow(15), "Enter The Answer:new answer^C");
  EXPECT_EQ(ModelColour(1, 14), 2);
  EXPECT_EQ(ModelColour(20, 14), 2) << "the question echoes in green";
  EXPECT_EQ(ModelColour(1, 15), 2);
  EXPECT_EQ(ModelColour(18, 15), 2) << "the answer echoes in green";
  EXPECT_EQ(ReadFileBytes("trivia.dat"), original) << "nothing is written before the answer line ends";
}

TEST_F(Editing, EmptyQuestionChangesNothing) {
  FileWriteWatch writes("trivia.dat");
  long long modified = ModifiedNs("trivia.dat");
  io.Type("N");
  io.Type("E");
  io.Type("\r");
  io.Type("zz\r");  // not asked for: the browser takes it as keys, and Enter is N
  EXPECT_EQ(Browse(), kWaitingForInput);
  EXPECT_EQ(ReadFileBytes("trivia.dat"), original);
  EXPECT_EQ(ModifiedNs("trivia.dat"), modified);
  EXPECT_FALSE(writes.Written()) << "no write at all";
  EXPECT_EQ(ShownRecord(), 2) << "the record is drawn again; then Enter moved on";
  EXPECT_NE(ModelRow(14).rfind("Enter The Answer:", 0), 0u);
}

// The rule of an edit that the import shares: a record that comes out the same bytes
// is unchanged, and nothing is written.
TEST_F(Editing, AnEditThatLeavesEveryByteAsItWasWritesNothing) {
  const std::vector<std::string> cases[] = {
      {"What colour is the sky?", ""},
      {"What colour is the sky?", "blue"},  // in capitals: the stored BLUE
      {"What colour is the sky?", "BLUE"},
  };
  for (const auto& lines : cases) {
    SCOPED_TRACE(lines[1]);
    BrowserIo again;
    StartConsole(again);
    FileWriteWatch writes("trivia.dat");
    again.Type("N");
    again.Type("E");
    for (const auto& l : lines) again.Type(l + "\r");
    again.Type("\x1b");
    ASSERT_EQ(Browse(), kReturned);
    EXPECT_FALSE(writes.Written());
    EXPECT_EQ(ReadFileBytes("trivia.dat"), original);
    EXPECT_EQ(ModelRow(10), "BLUE");
  }
}

TEST_F(Editing, NewQuestionWithEmptyAnswerKeepsTheOldAnswer) {
  ASSERT_EQ(EditRecordOne({"Why?", ""}), kReturned);
  EXPECT_EQ(ReadFileBytes("trivia.dat"), Expected("Why?", nullptr));
  EXPECT_FALSE(FilePresent("trivia.und")) << "the change's undo file is gone once it is made";
  EXPECT_EQ(ShownRecord(), 1);
  EXPECT_EQ(ModelRow(7), "Why?");
  EXPECT_EQ(ModelRow(10), "BLUE");
}

TEST_F(Editing, AnswerIsStoredInCapitalsQuestionAsTyped) {
  ASSERT_EQ(EditRecordOne({"what is small?", "an ant, 2 mm"}), kReturned);
  std::string answer = "AN ANT, 2 MM";
  EXPECT_EQ(ReadFileBytes("trivia.dat"), Expected("what is small?", &answer));
  EXPECT_EQ(ModelRow(7), "what is small?");
  EXPECT_EQ(ModelRow(10), "AN ANT, 2 MM") << "the screen shows the record as stored";
}

TEST_F(Editing, CodePageLettersOutsideAToZStayAsTheyAre) {
  // Typed as UTF-8, stored as code page 437 bytes: é 0x82, ñ 0xA4, ü 0x81, Ä 0x8E.
  ASSERT_EQ(EditRecordOne({"Qué año?", "café ñu über Äz{`@"}), kReturned);
  std::string question = "Qu\x82 a\xA4o?";
  std::string answer =
      "CAF\x82 \xA4U \x81"
      "BER \x8EZ{`@";
  EXPECT_EQ(ReadFileBytes("trivia.dat"), Expected(question, &answer));
}

TEST_F(Editing, TypedBlinkingRedCodeIsUpperCasedInTheAnswerOnly) {
  ASSERT_EQ(EditRecordOne({"`bHot`9 or not?", "`bred"}), kReturned);
  std::string answer = "`BRED";
  EXPECT_EQ(ReadFileBytes("trivia.dat"), Expected("`bHot`9 or not?", &answer));
  EXPECT_EQ(ModelRow(7), "Hot or not?");
  EXPECT_EQ(ModelColour(1, 7), 4);
  EXPECT_TRUE(ModelBlink(1, 7)) << "the question's code stays red blinking";
  EXPECT_EQ(ModelColour(4, 7), 9);
  EXPECT_FALSE(ModelBlink(4, 7));
  EXPECT_EQ(ModelRow(10), "`BRED") << "\"`B\" is no code: shown as typed";
  EXPECT_EQ(ModelColour(1, 10), 15);
  EXPECT_FALSE(ModelBlink(1, 10));
}

TEST_F(Editing, NadaTypedAsAQuestionMakesASlotTheSearchFinds) {
  io.Type("NN");
  io.Type("E");
  io.Type("Nada\r");
  io.Type("\r");
  io.Type("F");
  io.Type("S");
  EXPECT_EQ(Browse(), kWaitingForInput);
  EXPECT_EQ(ShownRecord(), 2);
  EXPECT_EQ(ModelRow(7), "Nada");
  EXPECT_EQ(RecordOf(ReadFileBytes("trivia.dat"), 2).substr(0, 5), "\x04Nada");
}

TEST_F(Editing, LongLinesAreStoredToTheirLimits) {
  std::string question(130, 'q');
  std::string answer(130, 'a');
  ASSERT_EQ(EditRecordOne({question, answer}), kReturned);
  std::string stored_question(126, 'q');  // the console's line limit
  std::string stored_answer(100, 'A');    // the field's size
  EXPECT_EQ(ReadFileBytes("trivia.dat"), Expected(stored_question, &stored_answer));
}

TEST_F(Editing, LastRecordEditKeepsTheTrailingBytesAndTheSize) {
  io.Type("L");
  io.Type("E");
  io.Type("Last one?\r");
  io.Type("yes\r");
  io.Type("\x1b");
  ASSERT_EQ(Browse(), kReturned);
  std::string file = ReadFileBytes("trivia.dat");
  ASSERT_EQ(file.size(), original.size());
  EXPECT_EQ(file.substr(0, 2 * kRecordBytes), original.substr(0, 2 * kRecordBytes));
  EXPECT_EQ(file.substr(3 * kRecordBytes), "trailing bytes");
  std::string r = RecordOf(original, 2);
  r[0] = 9;
  r.replace(1, 9, "Last one?");
  r[kAnswerOffset] = 3;
  r.replace(kAnswerOffset + 1, 3, "YES");
  EXPECT_EQ(RecordOf(file, 2), r);
}

TEST_F(Editing, EditingTheSameRecordTwiceShowsTheSecond) {
  io.Type("N");
  io.Type("E");
  io.Type("One\r");
  io.Type("first\r");
  io.Type("E");
  io.Type("Two\r");
  io.Type("\r");
  io.Type("\x1b");
  ASSERT_EQ(Browse(), kReturned);
  std::string answer = "FIRST";
  EXPECT_EQ(ReadFileBytes("trivia.dat"), Expected("Two", &answer));
  EXPECT_EQ(ModelRow(7), "Two");
}

TEST_F(Editing, DamagedAnswerLengthSurvivesAQuestionOnlyEdit) {
  // An answer length of 200: shown as the field's 100 bytes; a question-only edit
  // writes the answer field back byte for byte.
  original[kRecordBytes + kAnswerOffset] = static_cast<char>(200);
  WriteFileBytes("trivia.dat", original);
  ASSERT_EQ(EditRecordOne({"Mended?", ""}), kReturned);
  EXPECT_EQ(ReadFileBytes("trivia.dat"), Expected("Mended?", nullptr));

  BrowserIo again;
  StartConsole(again);
  std::string answer = "NEW";
  again.Type("N");
  again.Type("E");
  again.Type("Mended!\r");
  again.Type("new\r");
  again.Type("\x1b");
  ASSERT_EQ(Browse(), kReturned);
  EXPECT_EQ(ReadFileBytes("trivia.dat"), Expected("Mended!", &answer)) << "a typed answer sets a sound length";
}

// EditRecord on its own, on an open record file.
TEST_F(Editing, EditRecordWritesAtItsNumber) {
  RecordStore store;
  RecordFile& file = store.file();
  OpenRecordFile(file, "trivia.dat", 615);
  TriviaRecord record;
  SeekRecord(file, 1);
  ReadRecord(file, &record);
  io.Type("Q?\r");
  io.Type("a!\r");
  ASSERT_EQ(RunUntilEnd([&] { EditRecord(record, 1, store); }), kReturned);
  CloseRecordFile(file);
  std::string answer = "A!";
  EXPECT_EQ(ReadFileBytes("trivia.dat"), Expected("Q?", &answer));
  EXPECT_EQ(QuestionText(record), "Q?");
  EXPECT_EQ(AnswerText(record), "A!");
  EXPECT_EQ(ModelRow(2), "Enter new Question:Q?");
  EXPECT_EQ(ModelRow(3), "Enter The Answer:a!");
}

}  // namespace
