// Working out an import: the file's faults (numbers outside it, a record named twice,
// too few free slots) and the records as the import leaves them.

#include "editor/import_plan.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "editor/record_editing.h"

namespace {

std::string Count(size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

std::string Range(size_t count) {
  return count == 0 ? "the file has no records" : "records 0 to " + std::to_string(count - 1);
}

// Compared as typed, before the answer is put in capitals: an export of a record
// whose answer holds small letters, imported back, leaves it alone.
bool HoldsTheSame(const TextLine& line, const TriviaRecord& record) {
  return line.question == QuestionText(record) && line.answer == AnswerText(record);
}

// The record as the line leaves it; false when that is no change at all.
bool ApplyLine(const TextLine& line, TriviaRecord& record) {
  if (HoldsTheSame(line, record)) return false;
  TriviaRecord edited = record;
  SetQuestion(edited, line.question);
  if (!line.answer.empty()) {
    Text answer = line.answer;
    UpperCaseText(answer);
    SetAnswer(edited, answer);
  }
  if (std::memcmp(&edited, &record, sizeof record) == 0) return false;
  record = edited;
  return true;
}

}  // namespace

ImportPlan PlanImport(const std::vector<TriviaRecord>& records, const ParsedText& text) {
  ImportPlan plan;
  plan.faults = text.faults;
  const size_t count = records.size();

  // Numbered lines: inside the file, each record once.
  std::unordered_map<std::int64_t, int> named;  // record -> the line that names it
  std::vector<bool> taken(count, false);
  for (const TextLine& line : text.lines) {
    if (!line.record) continue;
    const std::int64_t n = *line.record;
    if (n >= static_cast<std::int64_t>(count)) {
      plan.faults.push_back({line.line, "record " + std::to_string(n) + " is outside the file (" + Range(count) + ")"});
      continue;
    }
    auto [first, fresh] = named.emplace(n, line.line);
    if (!fresh) {
      plan.faults.push_back({line.line, "record " + std::to_string(n) + " is named twice (first on line " +
                                            std::to_string(first->second) + ")"});
      continue;
    }
    taken[static_cast<size_t>(n)] = true;
  }

  // New questions: the free slots that no numbered line names, lowest first.
  std::vector<std::int64_t> slots;
  for (size_t n = 0; n < count; ++n)
    if (!taken[n] && IsEmptySlot(records[n])) slots.push_back(static_cast<std::int64_t>(n));
  const auto new_questions = std::count_if(text.lines.begin(), text.lines.end(), [](const TextLine& l) { return !l.record; });
  size_t next_slot = 0;
  std::vector<std::pair<const TextLine*, std::int64_t>> targets;
  for (const TextLine& line : text.lines) {
    const bool empty = line.question.empty();
    if (line.record) {
      auto first = named.find(*line.record);
      if (first == named.end() || first->second != line.line) continue;
      if (empty && !HoldsTheSame(line, records[static_cast<size_t>(*line.record)]))
        plan.faults.push_back({line.line, "the question is empty"});
      targets.emplace_back(&line, *line.record);
      continue;
    }
    if (empty) {
      plan.faults.push_back({line.line, "the question is empty"});
      continue;
    }
    if (next_slot == slots.size()) {
      plan.faults.push_back({line.line, "no free slot left for this new question (" + Count(slots.size(), "free slot", "free slots") +
                                            ", " + Count(static_cast<size_t>(new_questions), "new question", "new questions") + ")"});
      continue;
    }
    targets.emplace_back(&line, slots[next_slot++]);
  }
  std::stable_sort(plan.faults.begin(), plan.faults.end(),
                   [](const TextFault& a, const TextFault& b) { return a.line < b.line; });
  if (!plan.faults.empty()) return plan;

  plan.records = records;
  for (const auto& [line, n] : targets) {
    plan.targets.push_back(n);
    if (!ApplyLine(*line, plan.records[static_cast<size_t>(n)])) {
      ++plan.unchanged;
      continue;
    }
    plan.changed.push_back(n);
    ++(line->record ? plan.replaced : plan.filled);
  }
  std::sort(plan.changed.begin(), plan.changed.end());
  plan.free_left = static_cast<int>(std::count_if(plan.records.begin(), plan.records.end(), IsEmptySlot));
  return plan;
}
