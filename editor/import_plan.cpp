// Working out an import: the file's faults (numbers outside it, a record named twice,
// too few free slots, empty questions) and the records the import changes.

#include "editor/import_plan.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "editor/record_editing.h"

namespace {

std::string Count(size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

std::string Range(size_t count) {
  return count == 0 ? "the file has no records" : "records 0 to " + std::to_string(count - 1);
}

// Compared as typed, before the answer is put in capitals: an export of a record
// whose answer holds small letters, imported back, leaves it alone.
bool HoldsTheSame(const TextLine& line, const TriviaRecord& record) {
  return line.question == QuestionBytes(record) && line.answer == AnswerBytes(record);
}

}  // namespace

TriviaRecord RecordAfterLine(const TextLine& line, const TriviaRecord& record) {
  TriviaRecord edited = record;
  if (!HoldsTheSame(line, record)) ApplyEdit(edited, line.question, line.answer);
  return edited;
}

// True when the line changes nothing: it holds the record's texts as exported, or the
// edit leaves every byte as it was.
static bool ChangesNothing(const TextLine& line, const TriviaRecord& record) {
  return HoldsTheSame(line, record) || EditLeavesAsItIs(record, line.question, line.answer);
}

namespace {

// The record each good line goes to, with a fault for each line that has none.
// `free` tells which records are free slots (the file is looked at once for them).
std::vector<std::int64_t> Targets(std::span<const TriviaRecord> records, const std::vector<bool>& free,
                                  const ParsedText& text, std::vector<TextFault>& faults) {
  const size_t count = records.size();
  std::vector<int> named_by(count, 0);  // the line that names each record, 0 for none
  std::vector<std::int64_t> targets(text.lines.size(), -1);
  for (size_t i = 0; i < text.lines.size(); ++i) {
    const TextLine& line = text.lines[i];
    if (!line.record) continue;
    const std::int64_t n = *line.record;
    if (n >= static_cast<std::int64_t>(count)) {
      faults.push_back({line.line, "record " + std::to_string(n) + " is outside the file (" + Range(count) + ")"});
    } else if (int first = named_by[static_cast<size_t>(n)]) {
      faults.push_back({line.line, "record " + std::to_string(n) + " is named twice (first on line " +
                                       std::to_string(first) + ")"});
    } else {
      named_by[static_cast<size_t>(n)] = line.line;
      targets[i] = n;
      if (line.question.empty() && !HoldsTheSame(line, records[static_cast<size_t>(n)]))
        faults.push_back({line.line, "the question is empty"});
    }
  }
  // New questions: the free slots that no numbered line names, lowest first.
  const size_t new_questions = static_cast<size_t>(
      std::count_if(text.lines.begin(), text.lines.end(), [](const TextLine& l) { return !l.record; }));
  size_t slots = 0;
  for (size_t n = 0; n < count; ++n) slots += !named_by[n] && free[n];
  size_t next = 0;
  for (size_t i = 0; i < text.lines.size(); ++i) {
    const TextLine& line = text.lines[i];
    if (line.record) continue;
    if (line.question.empty()) {
      faults.push_back({line.line, "the question is empty"});
      continue;
    }
    while (next < count && (named_by[next] || !free[next])) ++next;
    if (next == count) {
      faults.push_back({line.line, "no free slot left for this new question (" + Count(slots, "free slot", "free slots") +
                                       ", " + Count(new_questions, "new question", "new questions") + ")"});
      continue;
    }
    targets[i] = static_cast<std::int64_t>(next++);
  }
  return targets;
}

}  // namespace

ImportPlan PlanImport(std::span<const TriviaRecord> records, const ParsedText& text) {
  ImportPlan plan;
  plan.faults = text.faults;
  std::vector<bool> free(records.size());
  for (size_t n = 0; n < records.size(); ++n) free[n] = IsEmptySlot(records[n]);
  std::vector<std::int64_t> targets = Targets(records, free, text, plan.faults);
  std::stable_sort(plan.faults.begin(), plan.faults.end(),
                   [](const TextFault& a, const TextFault& b) { return a.line < b.line; });
  if (!plan.faults.empty()) return plan;
  plan.targets = targets;

  // The changed records in ascending order, so that neighbours are written together.
  std::vector<size_t> order(text.lines.size());
  std::iota(order.begin(), order.end(), size_t{0});
  if (!std::is_sorted(targets.begin(), targets.end()))
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return targets[a] < targets[b]; });
  int free_changed = 0;  // free slots that are no longer free, less those that became free
  for (size_t i : order) {
    const TextLine& line = text.lines[i];
    const TriviaRecord& before = records[static_cast<size_t>(targets[i])];
    if (ChangesNothing(line, before)) {
      ++plan.unchanged;
      continue;
    }
    plan.changed.push_back(targets[i]);
    plan.changed_by.push_back(i);
    ++(line.record ? plan.replaced : plan.filled);
    free_changed += free[static_cast<size_t>(targets[i])] - (line.question == "Nada");
  }
  plan.free_left = static_cast<int>(std::count(free.begin(), free.end(), true)) - free_changed;
  return plan;
}

TriviaRecord RecordAfter(const ImportPlan& plan, const ParsedText& text, std::span<const TriviaRecord> records,
                         std::int64_t n) {
  const TriviaRecord& before = records[static_cast<size_t>(n)];
  auto at = std::lower_bound(plan.changed.begin(), plan.changed.end(), n);
  if (at == plan.changed.end() || *at != n) return before;
  return RecordAfterLine(text.lines[plan.changed_by[static_cast<size_t>(at - plan.changed.begin())]], before);
}
