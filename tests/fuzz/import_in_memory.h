// What the import's fuzz targets share: a small file of questions and free slots in
// memory, the import's plan made against it as the import makes it against the file,
// the records as the plan leaves them, and their export.
#pragma once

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

namespace fuzz_import {

inline void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// 48 records: questions with small letters in some answers, a free slot in every
// fifth, an empty record, and filler bytes after every text.
inline std::vector<TriviaRecord> SmallFile() {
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

inline int LineCount(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + (text.empty() || text.back() == '\n' ? 0 : 1);
}

inline std::string Export(const std::vector<TriviaRecord>& records, TextCharSet set = TextCharSet::kUtf8) {
  std::string text = TextHeaderLine(set);
  for (size_t n = 0; n < records.size(); ++n)
    AppendTextLine(text, static_cast<std::int64_t>(n), QuestionText(records[n]), AnswerText(records[n]), set);
  return text;
}

inline bool SameBytes(const TriviaRecord& a, const TriviaRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The import's plan for a text against records in memory, as the import makes it
// against the file: a scan, the lines one by one, the finish.
inline ImportPlan PlanInMemory(const std::vector<TriviaRecord>& records, const ParsedText& parsed) {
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
inline std::vector<TriviaRecord> Applied(const std::vector<TriviaRecord>& records, const ImportPlan& plan) {
  std::vector<TriviaRecord> result = records;
  for (size_t i = 0; i < plan.changed.size(); ++i)
    ApplyLine(plan.lines[i], result[static_cast<size_t>(plan.changed[i])]);
  return result;
}

}  // namespace fuzz_import
