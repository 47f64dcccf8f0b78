// The import's text parser and plan fed any bytes, against a small file of questions
// and free slots. Any input is either refused, the first faults listed and each
// naming a line the input has, or it gives records that export back to the text it
// gave: each changed record shows its line's question and answer (in capitals, or the
// one kept), every good line changes one record or counts as unchanged, no tail
// changes; and the export of the result, imported back, changes nothing.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/import_plan.h"
#include "editor/record_editing.h"
#include "editor/trivia_file.h"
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
    for (size_t i = 0; i < sizeof r; ++i)
      reinterpret_cast<unsigned char*>(&r)[i] = static_cast<unsigned char>(n * 31 + i * 7);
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

std::string Export(const std::vector<TriviaRecord>& records, TextCharSet set = TextCharSet::kUtf8) {
  std::string text = TextHeaderLine(set);
  for (size_t n = 0; n < records.size(); ++n)
    AppendTextLine(text, static_cast<std::int64_t>(n), QuestionText(records[n]), AnswerText(records[n]), set);
  return text;
}

bool SameBytes(const TriviaRecord& a, const TriviaRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The import's plan for a text against records in memory, as the import makes it
// against the file: a scan, the lines one by one, the finish.
ImportPlan PlanInMemory(const std::vector<TriviaRecord>& records, const ParsedText& parsed) {
  const RecordSource source = [&records](std::int64_t first, std::int64_t count, TriviaRecord* into,
                                         std::int64_t& got) {
    got = std::max<std::int64_t>(0, std::min<std::int64_t>(count, static_cast<std::int64_t>(records.size()) - first));
    std::copy_n(records.begin() + first, got, into);
    return 0;
  };
  FileFacts facts;
  ScanFile(source, static_cast<std::int64_t>(records.size()), facts);
  ImportPlanner planner = StartPlan(std::move(facts));
  std::vector<TextFault> faults = parsed.faults;
  PlanFaults(planner, faults);
  for (const TextLine& line : parsed.lines) PlanLine(planner, line);
  ImportPlan plan;
  FinishPlan(planner, source, plan);
  return plan;
}

// The records as the plan leaves them.
std::vector<TriviaRecord> Applied(const std::vector<TriviaRecord>& records, const ImportPlan& plan) {
  std::vector<TriviaRecord> result = records;
  for (size_t i = 0; i < plan.changed.size(); ++i)
    ApplyLine(plan.lines[i], result[static_cast<size_t>(plan.changed[i])]);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const std::vector<TriviaRecord> file = SmallFile();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const ParsedText parsed = ParseTriviaText(text);
  const ImportPlan plan = PlanInMemory(file, parsed);

  if (plan.faults.total > 0) {
    Require(plan.faults.listed.size() == std::min<size_t>(100, static_cast<size_t>(plan.faults.total)),
            "the faults listed are not the first 100");
    for (const TextFault& f : plan.faults.listed)
      Require(f.line >= 1 && f.line <= LineCount(text), "a fault names no line of the input");
    Require(plan.changed.empty(), "a refused import would still change records");
    return 0;
  }

  Require(plan.changed.size() + static_cast<size_t>(plan.unchanged) == parsed.lines.size(),
          "a good line neither changes its record nor counts as unchanged");
  Require(std::is_sorted(plan.changed.begin(), plan.changed.end()) &&
              std::adjacent_find(plan.changed.begin(), plan.changed.end()) == plan.changed.end(),
          "the changed records are not one each, ascending");
  const std::vector<TriviaRecord> result = Applied(file, plan);
  for (size_t i = 0; i < plan.changed.size(); ++i) {
    const TextLine& line = plan.lines[i];
    const std::int64_t n = plan.changed[i];
    Require(n >= 0 && n < static_cast<std::int64_t>(file.size()), "a line went outside the file");
    Require(!line.record || *line.record == n, "a numbered line went to another record");
    Require(line.record || IsEmptySlot(file[static_cast<size_t>(n)]),
            "a new question went into a record that was no free slot");
    const TriviaRecord& before = file[static_cast<size_t>(n)];
    const TriviaRecord& after = result[static_cast<size_t>(n)];
    Require(!SameBytes(before, after), "a record listed as changed comes out the same");
    std::string answer = line.answer;
    UpperCaseText(answer);
    if (answer.empty()) answer = AnswerText(before);
    Require(TextLineOf(n, QuestionText(after), AnswerText(after)) == TextLineOf(n, line.question, answer),
            "the record does not export back to its line");
    Require(std::memcmp(before.tail, after.tail, sizeof before.tail) == 0, "a tail changed");
  }
  Require(plan.free_left == std::count_if(result.begin(), result.end(), IsEmptySlot),
          "the free slots left are miscounted");

  const ImportPlan again = PlanInMemory(result, ParseTriviaText(Export(result)));
  Require(again.faults.total == 0, "the export of the result is refused");
  Require(again.changed.empty(), "the export of the result, imported back, changes records");

  // The code page 437 form, where every record fits it, comes back the same way.
  if (std::all_of(result.begin(), result.end(), [](const TriviaRecord& r) {
        return FitsCp437Form(QuestionBytes(r)) && FitsCp437Form(AnswerBytes(r));
      })) {
    const ImportPlan dos =
        PlanInMemory(result, ParseTriviaText(Export(result, TextCharSet::kCp437), TextCharSet::kCp437));
    Require(dos.faults.total == 0 && dos.changed.empty(), "the code page 437 export, imported back, changes records");
  }
  return 0;
}
