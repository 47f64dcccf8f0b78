// The import's text parser and plan fed any bytes, against a small file of questions
// and free slots. Any input is either refused, the first faults listed and each
// naming a line the input has, or it gives records that export back to the text it
// gave: each changed record shows its line's question and answer (in capitals, or the
// one kept), every good line changes one record or counts as unchanged, no tail
// changes; and the export of the result, imported back, changes nothing.

#include <algorithm>
#include <string>
#include <vector>

#include "tests/fuzz/import_in_memory.h"

using namespace fuzz_import;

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
