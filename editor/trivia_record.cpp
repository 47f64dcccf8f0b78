// The record's text fields, with damaged length bytes clamped to their fields, and
// the rule of an edit.

#include "editor/trivia_record.h"

#include <algorithm>
#include <cstring>

namespace {

std::string_view FieldBytes(const std::uint8_t* field, int limit) {
  int length = std::min<int>(field[0], limit);
  return std::string_view(reinterpret_cast<const char*>(field + 1), static_cast<size_t>(length));
}

void SetField(std::uint8_t* field, int limit, std::string_view text) {
  const size_t length = std::min(text.size(), static_cast<size_t>(limit));
  field[0] = static_cast<std::uint8_t>(length);
  std::memcpy(field + 1, text.data(), length);
}

// True when the field holds the text as SetField would store it, length byte included.
bool FieldHolds(const std::uint8_t* field, int limit, std::string_view text) {
  const size_t length = std::min(text.size(), static_cast<size_t>(limit));
  return field[0] == length && std::memcmp(field + 1, text.data(), length) == 0;
}

// What an edit stores as the answer: its first 100 characters in capitals.
std::string AnswerInCapitals(std::string_view answer) {
  std::string capitals(answer.substr(0, kAnswerLimit));
  UpperCaseText(capitals);
  return capitals;
}

}  // namespace

std::string_view QuestionBytes(const TriviaRecord& record) { return FieldBytes(record.question, kQuestionLimit); }
std::string_view AnswerBytes(const TriviaRecord& record) { return FieldBytes(record.answer, kAnswerLimit); }

std::string QuestionText(const TriviaRecord& record) { return std::string(QuestionBytes(record)); }
std::string AnswerText(const TriviaRecord& record) { return std::string(AnswerBytes(record)); }

void SetQuestion(TriviaRecord& record, std::string_view text) { SetField(record.question, kQuestionLimit, text); }
void SetAnswer(TriviaRecord& record, std::string_view text) { SetField(record.answer, kAnswerLimit, text); }

bool IsEmptySlot(const TriviaRecord& record) {
  return record.question[0] == 4 && std::memcmp(record.question + 1, "Nada", 4) == 0;
}

// ---- The rule of an edit ------------------------------------------------------------

void UpperCaseText(std::string& text) {
  for (char& ch : text) ch = static_cast<char>(UpperCaseAscii(static_cast<unsigned char>(ch)));
}

bool EditLeavesAsItIs(const TriviaRecord& record, std::string_view question, std::string_view answer) {
  return FieldHolds(record.question, kQuestionLimit, question) &&
         (answer.empty() || FieldHolds(record.answer, kAnswerLimit, AnswerInCapitals(answer)));
}

bool ApplyEdit(TriviaRecord& record, std::string_view question, std::string_view answer) {
  const bool unchanged = EditLeavesAsItIs(record, question, answer);
  SetQuestion(record, question);
  if (!answer.empty()) SetAnswer(record, AnswerInCapitals(answer));
  return !unchanged;
}
