// The 615-byte record layout: whole-record round trips, the two text fields, damaged
// length bytes, the empty-slot marker, and the answer's upper-casing.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "editor/record_editing.h"
#include "editor/trivia_file.h"
#include "editor/trivia_record.h"
#include "tests/editor/trivia_files.h"

namespace {

// The tests build a record's bytes with MakeRecord, copy them into a TriviaRecord with FromBytes,
// work on it, and compare what ToBytes gives back with the starting bytes or an edited copy of
// them. The filler is never zero, so a byte that was cleared by mistake shows in that comparison.
// The raw copies rest on the struct having exactly the file's layout, which the first test pins
// down. Upper-casing and record numbering are checked on plain strings and counts.
TriviaRecord FromBytes(const std::string& bytes) {
  TriviaRecord r;
  // ASSERT_EQ needs a function that returns void, so a wrong size is reported here without ending
  // the copy: callers must pass exactly sizeof r bytes.
  EXPECT_EQ(bytes.size(), sizeof r);
  std::memcpy(&r, bytes.data(), sizeof r);
  return r;
}

// The length is given because a record may hold zero bytes, which would end a string built from
// the pointer alone.
std::string ToBytes(const TriviaRecord& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

// Each field starts where the one before ends: a length byte and 255 characters make 256, a length
// byte and 100 more make 357, and the tail's 258 end at 615. MakeRecord writes by the same
// offsets, so the struct and the helper must change together.
TEST(TriviaRecordLayout, FieldsSitAtTheirOffsets) {
  EXPECT_EQ(sizeof(TriviaRecord), 615u);
  EXPECT_EQ(offsetof(TriviaRecord, question), 0u);
  EXPECT_EQ(offsetof(TriviaRecord, answer), 256u);
  EXPECT_EQ(offsetof(TriviaRecord, tail), 357u);
  EXPECT_EQ(sizeof(TriviaRecord::tail), 258u);
}

TEST(TriviaRecordLayout, RoundTripKeepsEveryByte) {
  std::string bytes = MakeRecord(3, "What is the capital of France?", "PARIS");
  TriviaRecord r = FromBytes(bytes);
  EXPECT_EQ(QuestionText(r), "What is the capital of France?");
  EXPECT_EQ(AnswerText(r), "PARIS");
  EXPECT_EQ(ToBytes(r), bytes);
}

TEST(TriviaRecordLayout, SettingTextsKeepsTheBytesAfterTheirLengths) {
  std::string bytes = MakeRecord(1, "A long question of some length", "A LONG ANSWER TEXT");
  TriviaRecord r = FromBytes(bytes);
  SetQuestion(r, "Short?");
  SetAnswer(r, "NO");
  std::string expected = bytes;
  // "Short?" replaces just "A long", so " question of some length" must still stand behind it,
  // beyond the new length of 6.
  expected[0] = 6;
  expected.replace(1, 6, "Short?");
  expected[256] = 2;
  expected.replace(257, 2, "NO");
  EXPECT_EQ(ToBytes(r), expected) << "old characters after the new lengths and the tail stay";
  EXPECT_EQ(QuestionText(r), "Short?");
  EXPECT_EQ(AnswerText(r), "NO");
}

TEST(TriviaRecordLayout, FullLengthTextsFillTheirFieldsExactly) {
  std::string bytes = MakeRecord(0, "", "");
  TriviaRecord r = FromBytes(bytes);
  std::string question(255, 'q');
  std::string answer(100, 'A');
  SetQuestion(r, question);
  SetAnswer(r, answer);
  std::string out = ToBytes(r);
  // Where char is signed, the stored 255 reads as -1, hence the cast before comparing.
  EXPECT_EQ(static_cast<unsigned char>(out[0]), 255);
  EXPECT_EQ(out.substr(1, 255), question);
  EXPECT_EQ(static_cast<unsigned char>(out[256]), 100);
  EXPECT_EQ(out.substr(257, 100), answer);
  EXPECT_EQ(out.substr(357), bytes.substr(357)) << "the tail is untouched";
  EXPECT_EQ(QuestionText(r), question);
  EXPECT_EQ(AnswerText(r), answer);
}

TEST(TriviaRecordLayout, LongerTextsAreCutToTheirFields) {
  std::string bytes = MakeRecord(0, "", "");
  TriviaRecord r = FromBytes(bytes);
  // Uncut, 300 characters would run over the answer's length byte at 256, and the 126 of the
  // answer would reach offset 382, well into the tail at 357.
  SetQuestion(r, std::string(300, 'q'));
  SetAnswer(r, std::string(126, 'A'));
  EXPECT_EQ(QuestionText(r), std::string(255, 'q'));
  EXPECT_EQ(AnswerText(r), std::string(100, 'A'));
  EXPECT_EQ(ToBytes(r).substr(357), bytes.substr(357));
}

TEST(TriviaRecordLayout, DamagedAnswerLengthIsClampedForReading) {
  // 101 is the first length past the field and 255 the largest a byte holds. With a signed char,
  // 150 and 255 are negative, so a reader that did not take the byte as unsigned would miss that
  // they are too long.
  for (int length : {101, 150, 255}) {
    std::string bytes = MakeRecord(0, "Q", "");
    bytes[256] = static_cast<char>(length);
    bytes.replace(257, 100, std::string(100, 'x'));
    TriviaRecord r = FromBytes(bytes);
    EXPECT_EQ(AnswerText(r), std::string(100, 'x')) << length << ": nothing from the tail";
    EXPECT_EQ(ToBytes(r), bytes) << "reading never changes the record";
  }
}

TEST(TriviaRecordLayout, EmptySlotIsExactlyNada) {
  // Case, spaces and length all count: "Nad" and "NadaNada" show that neither a shorter text nor a
  // matching beginning is enough.
  struct {
    const char* question;
    bool empty;
  } cases[] = {{"Nada", true},   {"nada", false}, {"NADA", false}, {"Nada ", false},
               {" Nada", false}, {"Nad", false},  {"", false},     {"NadaNada", false}};
  for (const auto& c : cases) {
    TriviaRecord r = FromBytes(MakeRecord(0, c.question, "X"));
    EXPECT_EQ(IsEmptySlot(r), c.empty) << '"' << c.question << '"';
  }
  // The characters after the length do not count: "Nada" cut from "Nadas" is a slot.
  TriviaRecord r = FromBytes(MakeRecord(0, "Nadas", "X"));
  r.question[0] = 4;
  EXPECT_TRUE(IsEmptySlot(r));
}

// The one rule E and the import both apply, and what counts as unchanged.
TEST(RuleOfAnEdit, QuestionAsGivenAnswerInCapitalsEmptyAnswerKept) {
  const std::string bytes = MakeRecord(4, "Old question?", "OLD");
  std::string damaged = bytes;
  damaged[256] = static_cast<char>(200);  // an answer length beyond the field
  // In the first case byte 0x82 passes through the upper-casing unchanged, as it lies outside a to
  // z. In the fourth, "old" becomes "OLD" before it is compared, so the edit counts as no change.
  const struct {
    const char* name;
    std::string before;
    std::string question, answer;
    std::string stored_question, stored_answer;  // the fields after the edit
    bool changed;
  } cases[] = {
      {"both replaced", bytes, "new q?", "caf\x82 ok", "new q?", "CAF\x82 OK", true},
      {"an empty answer keeps the stored one", bytes, "New?", "", "New?", "OLD", true},
      {"the answer cut to 100", bytes, "Q", std::string(126, 'a'), "Q", std::string(100, 'A'), true},
      {"the same texts, the answer typed small", bytes, "Old question?", "old", "Old question?", "OLD", false},
      {"the same question, no answer", bytes, "Old question?", "", "Old question?", "OLD", false},
      {"a damaged length is left alone by an empty answer", damaged, "Old question?", "", "Old question?", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TriviaRecord r = FromBytes(c.before);
    // This question must come before ApplyEdit, which changes r: asked afterwards, it would be
    // about a record that already holds the edit.
    EXPECT_EQ(EditLeavesAsItIs(r, c.question, c.answer), !c.changed);
    EXPECT_EQ(ApplyEdit(r, c.question, c.answer), c.changed);
    TriviaRecord expected = FromBytes(c.before);
    SetQuestion(expected, c.stored_question);
    // An empty answer leaves the whole answer field alone, so the expected record skips SetAnswer
    // too. In the damaged case the length byte must stay 200; setting the listed empty text would
    // make it 0.
    if (!c.answer.empty()) SetAnswer(expected, c.stored_answer);
    EXPECT_EQ(ToBytes(r), ToBytes(expected)) << "the tail and the bytes after each length stay";
  }
}

TEST(UpperCaseText, OnlyAToZChange) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string upper = all;
  UpperCaseText(upper);
  for (int b = 0; b < 256; ++b) {
    int expected = (b >= 'a' && b <= 'z') ? b - 32 : b;
    EXPECT_EQ(static_cast<unsigned char>(upper[static_cast<size_t>(b)]), expected) << "byte " << b;
  }
  // The backtick is 96, one below 'a', so it sits right at the edge of the range. The letter of a
  // colour code is changed like any other.
  std::string code = "`bred`9";
  UpperCaseText(code);
  EXPECT_EQ(code, "`BRED`9");
}

// The last number is the count less one, held at 32767. Cut to 16 bits instead, 32769 records
// would give -32768, 65536 would give -1, the same as an empty file, and 65537 would give 0.
TEST(LastRecordNumber, SixteenBitsNeverWrap) {
  EXPECT_EQ(LastRecordNumber(0), -1);
  EXPECT_EQ(LastRecordNumber(1), 0);
  EXPECT_EQ(LastRecordNumber(42), 41);
  EXPECT_EQ(LastRecordNumber(32767), 32766);
  EXPECT_EQ(LastRecordNumber(32768), 32767);
  EXPECT_EQ(LastRecordNumber(32769), 32767);
  EXPECT_EQ(LastRecordNumber(65536), 32767);
  EXPECT_EQ(LastRecordNumber(65537), 32767);
  EXPECT_EQ(LastRecordNumber(std::int64_t{1} << 40), 32767);
}

}  // namespace
