// The import's text parser fed any bytes, against a small file of questions and free
// slots. Any input is either refused, every fault naming a line the input has, or it
// gives records that export back to the text it gave: each line's record shows its
// question and its answer (in capitals, or the one kept), nothing but the records
// the lines name changes and no tail at all; and the export of the result, imported
// back, changes nothing.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/import_plan.h"
#include "editor/record_editing.h"
#include "editor/trivia_text.h"

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// 48 records: questions with small letters in some answers, a free slot in every
// fifth, an empty record, and filler bytes after every text.
std::vector<TriviaRecord> SmallFile() {
  std::vector<TriviaRecord> records(48);
  for (size_t n = 0; n < records.size(); ++n) {
    TriviaRecord& r = records[n];
    for (size_t i = 0; i < sizeof r; ++i) reinterpret_cast<unsigned char*>(&r)[i] = static_cast<unsigned char>(n * 31 + i * 7);
    if (n % 5 == 2) {
      SetQuestion(r, "Nada");
      SetAnswer(r, "");
    } else if (n == 7) {
      SetQuestion(r, "");
      SetAnswer(r, "");
    } else {
      SetQuestion(r, "Question " + std::to_string(n) + "?");
      SetAnswer(r, n % 2 ? "answer " + std::to_string(n) : "ANSWER");
    }
  }
  records[11].answer[0] = 222;  // damaged: read as 100 characters
  return records;
}

int LineCount(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + (text.empty() || text.back() == '\n' ? 0 : 1);
}

std::string Export(const std::vector<TriviaRecord>& records) {
  std::string text(kTextHeader);
  text += '\n';
  for (size_t n = 0; n < records.size(); ++n)
    AppendTextLine(text, static_cast<std::int64_t>(n), QuestionText(records[n]), AnswerText(records[n]));
  return text;
}

bool SameBytes(const TriviaRecord& a, const TriviaRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const std::vector<TriviaRecord> file = SmallFile();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const ParsedText parsed = ParseTriviaText(text);
  const ImportPlan plan = PlanImport(file, parsed);

  if (!plan.faults.empty()) {
    for (const TextFault& f : plan.faults) Require(f.line >= 1 && f.line <= LineCount(text), "a fault names no line of the input");
    Require(plan.changed.empty() && plan.records.empty(), "a refused import would still change records");
    return 0;
  }

  Require(plan.targets.size() == parsed.lines.size(), "a good line went to no record");
  std::vector<bool> named(file.size(), false);
  for (size_t i = 0; i < parsed.lines.size(); ++i) {
    const TextLine& line = parsed.lines[i];
    const std::int64_t n = plan.targets[i];
    Require(n >= 0 && n < static_cast<std::int64_t>(file.size()), "a line went outside the file");
    Require(!named[static_cast<size_t>(n)], "two lines went to one record");
    named[static_cast<size_t>(n)] = true;
    Require(!line.record || *line.record == n, "a numbered line went to another record");
    Require(line.record || IsEmptySlot(file[static_cast<size_t>(n)]), "a new question went into a record that was no free slot");
    const TriviaRecord& before = file[static_cast<size_t>(n)];
    const TriviaRecord& after = plan.records[static_cast<size_t>(n)];
    Text answer = line.answer;
    const bool same = line.question == QuestionText(before) && line.answer == AnswerText(before);
    if (!same) UpperCaseText(answer);
    if (answer.empty()) answer = AnswerText(before);
    Require(TextLineOf(n, QuestionText(after), AnswerText(after)) == TextLineOf(n, line.question, answer),
            "the record does not export back to its line");
    Require(std::memcmp(before.tail, after.tail, sizeof before.tail) == 0, "a tail changed");
  }
  for (size_t n = 0; n < file.size(); ++n) {
    const bool changed = std::binary_search(plan.changed.begin(), plan.changed.end(), static_cast<std::int64_t>(n));
    Require(changed == !SameBytes(file[n], plan.records[n]), "the changed list is not the records that differ");
    Require(named[n] || !changed, "a record no line names changed");
  }

  const ImportPlan again = PlanImport(plan.records, ParseTriviaText(Export(plan.records)));
  Require(again.faults.empty(), "the export of the result is refused");
  Require(again.changed.empty(), "the export of the result, imported back, changes records");
  return 0;
}
