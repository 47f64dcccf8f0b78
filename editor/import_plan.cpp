// Working out an import: the file's faults (numbers outside it, a record named twice,
// too few free slots, empty questions) and the records the import changes.

#include "editor/import_plan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

#include "store/checksum.h"

namespace {

// Stands for "no free slot left" until the counts in its words are known.
const char kNoFreeSlot[] = "\x01";

// The records a file of `count` has, in words for a fault.
std::string FileRecordsInWords(std::int64_t count) {
  if (count == 0) return "the file has no records";
  return count == 1 ? "the file has only record 0" : "records 0 to " + std::to_string(count - 1);
}

// Compared as typed, before the answer is put in capitals: an export of a record
// whose answer holds small letters, imported back, leaves it alone.
bool HoldsTheSame(const TextLine& line, const TriviaRecord& record) {
  return line.question == QuestionBytes(record) && line.answer == AnswerBytes(record);
}

bool ChangesNothing(const TextLine& line, const TriviaRecord& record) {
  return HoldsTheSame(line, record) || EditLeavesAsItIs(record, line.question, line.answer);
}

// Free slots after the change of one record whose question becomes `question`.
std::int64_t FreeSlotsGained(bool was_free, const std::string& question) { return (question == "Nada") - was_free; }

}  // namespace

// ---- Faults ---------------------------------------------------------------------------

void AddFault(FaultList& faults, TextFault fault) {
  ++faults.total;
  if (fault.not_utf8 && (faults.first_not_utf8 == 0 || fault.line < faults.first_not_utf8))
    faults.first_not_utf8 = fault.line;
  std::vector<TextFault>& listed = faults.listed;
  if (listed.size() == kListedFaults && fault.line >= listed.back().line) return;
  auto at = std::upper_bound(listed.begin(), listed.end(), fault.line,
                             [](std::int64_t line, const TextFault& f) { return line < f.line; });
  listed.insert(at, std::move(fault));
  if (listed.size() > kListedFaults) listed.pop_back();
}

// ---- The file ---------------------------------------------------------------------------

std::uint64_t TextsChecksum(const TriviaRecord& record) {
  // Each text with its length byte: the two can be told apart however their bytes fall.
  const std::uint64_t question = ChecksumOf(record.question, 1 + QuestionBytes(record).size());
  const std::uint64_t answer = ChecksumOf(record.answer, 1 + AnswerBytes(record).size());
  return question ^ ((answer << 1) | (answer >> 63));
}

int ScanFile(const RecordSource& source, std::int64_t records, FileFacts& facts) {
  facts.free.clear();
  facts.texts.clear();
  facts.free.reserve(static_cast<size_t>(records));
  facts.texts.reserve(static_cast<size_t>(records));
  return ForEachRecordOf(
      source, records,
      [&](std::int64_t, const TriviaRecord& record) {
        facts.free.push_back(IsEmptySlot(record));
        facts.texts.push_back(TextsChecksum(record));
        return true;
      },
      facts.records);
}

// ---- The lines ----------------------------------------------------------------------------

ImportPlanner StartPlan(FileFacts facts) {
  ImportPlanner planner;
  planner.facts = std::move(facts);
  planner.named_by.assign(static_cast<size_t>(planner.facts.records), 0);
  planner.free_slots = std::count(planner.facts.free.begin(), planner.facts.free.end(), true);
  return planner;
}

void PlanLine(ImportPlanner& planner, TextLine line) {
  ++planner.question_lines;
  if (line.record) {
    const std::int64_t n = *line.record;
    if (n >= planner.facts.records) {
      AddFault(planner.faults, {line.line, "record " + std::to_string(n) + " is outside the file (" +
                                               FileRecordsInWords(planner.facts.records) + ")"});
    } else if (std::int64_t first = planner.named_by[static_cast<size_t>(n)]) {
      AddFault(planner.faults, {line.line, "record " + std::to_string(n) + " is named twice (first on line " +
                                               std::to_string(first) + ")"});
    } else {
      planner.named_by[static_cast<size_t>(n)] = line.line;
      planner.numbered.push_back(std::move(line));
    }
    return;
  }
  ++planner.new_questions;
  if (line.question.empty()) {
    AddFault(planner.faults, {line.line, "the question is empty"});
  } else if (static_cast<std::int64_t>(planner.fresh.size()) < planner.free_slots) {
    planner.fresh.push_back(std::move(line));
  } else {
    AddFault(planner.faults, {line.line, kNoFreeSlot});  // no slot can be left for it, however the rest goes
  }
}

void PlanFaults(ImportPlanner& planner, std::vector<TextFault>& faults) {
  ++planner.question_lines;
  for (TextFault& f : faults) AddFault(planner.faults, std::move(f));
  faults.clear();
}

// ---- The plan ------------------------------------------------------------------------------

namespace {

// A plan being finished, phase by phase.
struct Finishing {
  ImportPlanner& planner;
  const RecordSource& source;
  ImportPlan& plan;
  std::vector<bool> claimed;                               // the records numbered lines change
  std::vector<std::pair<std::int64_t, TextLine>> changes;  // record, line: first the numbered, then the new ones
  std::vector<std::int64_t> targets;                       // the records numbered lines name, ascending
  std::vector<std::int64_t> slots;                         // the free slots new questions go to, ascending
};

// A record read again for a line: it must be as the file was first read.
void CheckAsFirstRead(Finishing& f, std::int64_t n, const TriviaRecord& record) {
  if (TextsChecksum(record) != f.planner.facts.texts[static_cast<size_t>(n)]) f.plan.changed_since.push_back(n);
}

// Numbered lines against their records: what they change, and empty questions.
int PlanNumberedLines(Finishing& f) {
  std::vector<TextLine>& numbered = f.planner.numbered;
  const auto by_record = [](const TextLine& a, const TextLine& b) { return *a.record < *b.record; };
  if (!std::is_sorted(numbered.begin(), numbered.end(), by_record))
    std::sort(numbered.begin(), numbered.end(), by_record);
  for (const TextLine& line : numbered) f.targets.push_back(*line.record);
  std::vector<bool> numbered_changes(numbered.size(), false);
  if (int err = ForEachRecordAmong(f.source, f.targets, [&](size_t i, const TriviaRecord& record) {
        CheckAsFirstRead(f, f.targets[i], record);
        const TextLine& line = numbered[i];
        if (line.question.empty() && !HoldsTheSame(line, record))
          AddFault(f.planner.faults, {line.line, "the question is empty"});
        numbered_changes[i] = !ChangesNothing(line, record);
      }))
    return err;
  for (size_t i = 0; i < numbered.size(); ++i) {
    const std::int64_t n = *numbered[i].record;
    if (!numbered_changes[i]) {
      ++f.plan.unchanged;
      continue;
    }
    f.claimed[static_cast<size_t>(n)] = true;
    ++f.plan.replaced;
    f.plan.free_left += FreeSlotsGained(f.planner.facts.free[static_cast<size_t>(n)], numbered[i].question);
    f.changes.emplace_back(n, std::move(numbered[i]));
  }
  return 0;
}

// New questions into the free slots no numbered line claims, lowest first; a question
// with no slot left is a fault. With any fault the plan takes the faults and stops here.
int PlanNewQuestions(Finishing& f) {
  const std::vector<bool>& free = f.planner.facts.free;
  for (size_t n = 0; n < free.size(); ++n)
    if (free[n] && !f.claimed[n]) f.slots.push_back(static_cast<std::int64_t>(n));
  const std::int64_t slots = static_cast<std::int64_t>(f.slots.size());
  const std::string no_slot = "no free slot left for this new question (" +
                              CountInWords(slots, "free slot", "free slots") + ", " +
                              CountInWords(f.planner.new_questions, "new question", "new questions") + ")";
  std::vector<TextLine>& fresh = f.planner.fresh;
  for (size_t i = f.slots.size(); i < fresh.size(); ++i) AddFault(f.planner.faults, {fresh[i].line, no_slot});
  for (TextFault& fault : f.planner.faults.listed)
    if (fault.what == kNoFreeSlot) fault.what = no_slot;
  if (f.planner.faults.total > 0) {
    f.plan.faults = std::move(f.planner.faults);
    return 0;
  }

  // What each new question does to its slot.
  f.slots.resize(fresh.size());
  std::vector<bool> fresh_changes(fresh.size(), false);
  if (int err = ForEachRecordAmong(f.source, f.slots, [&](size_t i, const TriviaRecord& record) {
        CheckAsFirstRead(f, f.slots[i], record);
        fresh_changes[i] = !ChangesNothing(fresh[i], record);
      }))
    return err;
  if (!f.plan.changed_since.empty()) return 0;
  for (size_t i = 0; i < fresh.size(); ++i) {
    if (!fresh_changes[i]) {
      ++f.plan.unchanged;
      continue;
    }
    ++f.plan.filled;
    f.plan.free_left += FreeSlotsGained(true, fresh[i].question);
    f.changes.emplace_back(f.slots[i], std::move(fresh[i]));
  }
  return 0;
}

}  // namespace

int FinishPlan(ImportPlanner& planner, const RecordSource& source, ImportPlan& plan) {
  plan = ImportPlan{};
  plan.question_lines = planner.question_lines;
  Finishing f{planner, source, plan, std::vector<bool>(planner.facts.free.size(), false), {}, {}, {}};
  f.changes.reserve(planner.numbered.size() + planner.fresh.size());
  if (int err = PlanNumberedLines(f)) return err;
  const size_t numbered_changed = f.changes.size();
  if (int err = PlanNewQuestions(f)) return err;
  if (plan.faults.total > 0) return 0;
  if (!plan.changed_since.empty()) {
    std::sort(plan.changed_since.begin(), plan.changed_since.end());
    return 0;
  }

  plan.free_left += planner.free_slots;
  // Two ascending runs: the numbered lines' records, then the free slots'. Merged into
  // a new list (std::inplace_merge reaches a standard library call newer libraries
  // have deprecated).
  const auto by_number = [](const auto& a, const auto& b) { return a.first < b.first; };
  const auto middle = std::make_move_iterator(f.changes.begin() + static_cast<std::ptrdiff_t>(numbered_changed));
  decltype(f.changes) merged;
  merged.reserve(f.changes.size());
  std::merge(std::make_move_iterator(f.changes.begin()), middle, middle, std::make_move_iterator(f.changes.end()),
             std::back_inserter(merged), by_number);
  plan.changed.reserve(merged.size());
  plan.lines.reserve(merged.size());
  for (auto& [n, line] : merged) {
    plan.changed.push_back(n);
    plan.lines.push_back(std::move(line));
  }
  plan.basis.facts = std::move(planner.facts);
  std::vector<std::int64_t>& looked_at = plan.basis.looked_at;
  looked_at.resize(f.targets.size() + f.slots.size());
  std::merge(f.targets.begin(), f.targets.end(), f.slots.begin(), f.slots.end(), looked_at.begin());
  looked_at.erase(std::unique(looked_at.begin(), looked_at.end()),
                  looked_at.end());  // an unchanged line may name a slot
  return 0;
}

int CheckPlanBasis(const PlanBasis& basis, std::int64_t records, const RecordSource& source,
                   std::vector<std::int64_t>& changed, bool& size_changed) {
  const FileFacts& facts = basis.facts;
  changed.clear();
  size_changed = records != facts.records;
  if (size_changed) return 0;
  size_t next = 0;  // in `looked_at`
  std::int64_t seen = 0;
  if (int err = ForEachRecordOf(
          source, facts.records,
          [&](std::int64_t n, const TriviaRecord& record) {
            const size_t at = static_cast<size_t>(n);
            bool differs = IsEmptySlot(record) != facts.free[at];
            if (next < basis.looked_at.size() && basis.looked_at[next] == n) {
              differs = differs || TextsChecksum(record) != facts.texts[at];
              ++next;
            }
            if (differs) changed.push_back(n);
            return true;
          },
          seen))
    return err;
  size_changed = seen != facts.records;
  return 0;
}

bool ApplyLine(const TextLine& line, TriviaRecord& record) {
  if (HoldsTheSame(line, record)) return false;
  return ApplyEdit(record, line.question, line.answer);
}
