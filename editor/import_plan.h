// What an import does to the file's records, worked out before anything is written:
// every fault, or the records it changes and the counts for its last line.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/trivia_record.h"
#include "editor/trivia_text.h"

struct ImportPlan {
  std::vector<TextFault> faults;       // the text's and the file's, in line order; any fault: nothing is written
  std::vector<TriviaRecord> records;   // the records as the import leaves them
  std::vector<std::int64_t> changed;   // the numbers of the records that differ, ascending
  std::vector<std::int64_t> targets;   // the record each of the text's lines went to, in their order
  int replaced = 0;                    // numbered lines that changed their record
  int filled = 0;                      // new questions put into free slots
  int unchanged = 0;                   // lines that change nothing
  int free_left = 0;                   // free slots ("Nada") after the import
};

// `records` are the file's records (those the editor works on). A numbered line
// replaces its record's question and, unless its answer is empty, the answer in
// capitals; a line without a number does the same to the next free slot, lowest
// number first (slots that a numbered line names are not free for this). A line
// whose texts equal the record's, or whose record would come out the same bytes,
// changes nothing. The tail and the bytes after each new length stay.
ImportPlan PlanImport(const std::vector<TriviaRecord>& records, const ParsedText& text);
