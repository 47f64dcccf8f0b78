// The record's text fields, with damaged length bytes clamped to their fields.

#include "editor/trivia_record.h"

#include <algorithm>
#include <cstring>

namespace {

std::string_view FieldBytes(const std::uint8_t* field, int limit) {
  int length = std::min<int>(field[0], limit);
  return std::string_view(reinterpret_cast<const char*>(field + 1), static_cast<size_t>(length));
}

void SetField(std::uint8_t* field, int limit, const Text& text) {
  size_t length = std::min(text.size(), static_cast<size_t>(limit));
  field[0] = static_cast<std::uint8_t>(length);
  std::memcpy(field + 1, text.data(), length);
}

}  // namespace

std::string_view QuestionBytes(const TriviaRecord& record) { return FieldBytes(record.question, kQuestionLimit); }
std::string_view AnswerBytes(const TriviaRecord& record) { return FieldBytes(record.answer, kAnswerLimit); }

Text QuestionText(const TriviaRecord& record) { return Text(QuestionBytes(record)); }
Text AnswerText(const TriviaRecord& record) { return Text(AnswerBytes(record)); }

void SetQuestion(TriviaRecord& record, const Text& text) { SetField(record.question, kQuestionLimit, text); }
void SetAnswer(TriviaRecord& record, const Text& text) { SetField(record.answer, kAnswerLimit, text); }

bool IsEmptySlot(const TriviaRecord& record) {
  return record.question[0] == 4 && std::memcmp(record.question + 1, "Nada", 4) == 0;
}
