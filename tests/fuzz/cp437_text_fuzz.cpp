// The import's code page 437 form fed any bytes, as a DOS editor may leave them: CR LF
// or LF lines, read up to the first Ctrl-Z. Any input is refused with its faults on
// lines before that mark, or gives records whose texts are the lines' bytes as they
// stand (no tab, line feed or Ctrl-Z among them); the result, exported in that form and
// imported back, changes nothing.

#include <algorithm>
#include <string>
#include <vector>

#include "tests/fuzz/import_in_memory.h"

using namespace fuzz_import;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const std::vector<TriviaRecord> file = SmallFile();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string read = text.substr(0, text.find('\x1a'));  // what DOS reads of it
  const ParsedText parsed = ParseTriviaText(text, TextCharSet::kCp437);
  for (const TextLine& line : parsed.lines) {
    Require(line.line >= 1 && line.line <= LineCount(read), "a line read past the end-of-file mark");
    for (const std::string* column : {&line.question, &line.answer})
      Require(column->find_first_of("\t\n\x1a") == std::string::npos, "a column holds a tab, a line feed or a Ctrl-Z");
  }
  const ImportPlan plan = PlanInMemory(file, parsed);
  if (plan.faults.total > 0) {
    for (const TextFault& f : plan.faults.listed)
      Require(f.line >= 1 && f.line <= std::max(1, LineCount(read)), "a fault names no line DOS reads");
    Require(plan.changed.empty(), "a refused import would still change records");
    return 0;
  }
  const std::vector<TriviaRecord> result = Applied(file, plan);
  for (size_t i = 0; i < plan.changed.size(); ++i) {
    const TriviaRecord& after = result[static_cast<size_t>(plan.changed[i])];
    Require(QuestionText(after) == plan.lines[i].question, "a question is not its line's bytes");
    Require(std::memcmp(file[static_cast<size_t>(plan.changed[i])].tail, after.tail, sizeof after.tail) == 0,
            "a tail changed");
  }
  if (std::all_of(result.begin(), result.end(), [](const TriviaRecord& r) {
        return FitsCp437Form(QuestionBytes(r)) && FitsCp437Form(AnswerBytes(r));
      })) {
    const ImportPlan again =
        PlanInMemory(result, ParseTriviaText(Export(result, TextCharSet::kCp437), TextCharSet::kCp437));
    Require(again.faults.total == 0 && again.changed.empty(),
            "the code page 437 export, imported back, changes records");
  }
  return 0;
}
