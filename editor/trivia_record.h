// The 615-byte record of "trivia.dat", and its two text fields.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/text.h"

// Read and written whole: `tail` and the bytes after each field's length travel with
// the record unchanged.
struct TriviaRecord {
  std::uint8_t question[256];  // length byte (0 to 255), then 255 character bytes
  std::uint8_t answer[101];    // length byte (0 to 100), then 100 character bytes
  std::uint8_t tail[258];      // not interpreted; written back exactly as read
};
static_assert(sizeof(TriviaRecord) == 615, "TriviaRecord is the 615-byte layout of trivia.dat");

constexpr int kQuestionLimit = 255;
constexpr int kAnswerLimit = 100;

// The field's text. A stored length larger than the field (a damaged file) is taken
// as the field's size: nothing outside the field is read. The record is not changed.
std::string QuestionText(const TriviaRecord& record);
std::string AnswerText(const TriviaRecord& record);
// The same bytes, seen in place in the record.
std::string_view QuestionBytes(const TriviaRecord& record);
std::string_view AnswerBytes(const TriviaRecord& record);

// Stores the text, cut to the field's size: the length byte and the first characters.
// The bytes after the new length keep what the record held.
void SetQuestion(TriviaRecord& record, std::string_view text);
void SetAnswer(TriviaRecord& record, std::string_view text);

// True for an empty slot: a question of exactly "Nada".
bool IsEmptySlot(const TriviaRecord& record);

// ---- The rule of an edit ------------------------------------------------------------

// Letters "a" to "z" become capitals, in place; every other byte stays. An answer is
// stored so.
void UpperCaseText(std::string& text);

// What E and the import do to a record: the question replaced as given, the answer
// (unless empty) in capitals and cut to its 100 characters, an empty answer keeping
// the stored one, every other byte as it was. True when any byte changed.
bool ApplyEdit(TriviaRecord& record, std::string_view question, std::string_view answer);
// True when that edit would leave every byte of the record as it is: unchanged, with
// nothing to write.
bool EditLeavesAsItIs(const TriviaRecord& record, std::string_view question, std::string_view answer);
