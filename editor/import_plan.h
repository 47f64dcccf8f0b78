// What an import does to the file's records, worked out before anything is written:
// every fault, or the records it changes and the counts for its last line. The plan
// is fed the text's lines one by one and keeps no more of them than the file can
// take, whatever the text holds.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "editor/record_source.h"
#include "editor/trivia_record.h"
#include "editor/trivia_text.h"

// How many faults are listed; the rest are counted.
constexpr size_t kListedFaults = 100;

// The first kListedFaults faults in line order (those of one line in the order they
// were found), and how many there are in all.
struct FaultList {
  std::vector<TextFault> listed;
  std::int64_t total = 0;
  std::int64_t first_not_utf8 = 0;  // the line of the first fault of bytes that are no UTF-8; 0: none
};
void AddFault(FaultList& faults, TextFault fault);

// What the plan knows of the file as the import first read it, before the text: its
// records (those the editor works on), which of them are free slots, and a checksum of
// the texts of each. Whatever another program changes later is measured against it.
struct FileFacts {
  std::int64_t records = 0;
  std::vector<bool> free;
  std::vector<std::uint64_t> texts;
};
// One read of the file in blocks. 0 or the errno.
int ScanFile(const RecordSource& source, std::int64_t records, FileFacts& facts);

// The checksum of a record's question and answer, each with its length byte: what an
// edit changes. No edit changes the tail, and every write keeps it as the disk has it then.
std::uint64_t TextsChecksum(const TriviaRecord& record);

// What a plan was made against: the file as first read, and the records it looked at
// (those its numbered lines name and the free slots its new questions fill).
struct PlanBasis {
  FileFacts facts;
  std::vector<std::int64_t> looked_at;  // ascending
};

struct ImportPlan {
  FaultList faults;                   // any fault: nothing is written
  std::vector<TextLine> lines;        // the lines the plan keeps: one per record they change
  std::vector<std::int64_t> changed;  // the records that differ, ascending; lines[i] changes changed[i]
  std::int64_t replaced = 0;          // numbered lines that changed their record
  std::int64_t filled = 0;            // new questions put into free slots
  std::int64_t unchanged = 0;         // lines that change nothing
  std::int64_t free_left = 0;         // free slots ("Nada") after the import
  std::int64_t question_lines = 0;    // lines of questions the text has, faulty or not
  std::vector<std::int64_t>
      changed_since;  // records another program changed since the file was first read: nothing is written
  PlanBasis basis;    // without faults: what the plan holds for
};

// The plan in the making.
struct ImportPlanner {
  FileFacts facts;
  std::vector<std::int64_t> named_by;  // the line that names each record, 0 for none
  std::vector<TextLine> numbered;      // good numbered lines, at most one per record
  std::vector<TextLine> fresh;         // good new questions, at most as many as free slots
  std::int64_t free_slots = 0;         // in the file
  std::int64_t new_questions = 0;      // lines without a number, kept or not
  std::int64_t question_lines = 0;     // good and faulty
  FaultList faults;
};

ImportPlanner StartPlan(FileFacts facts);
// A good line of the text, and the faults of a faulty one.
void PlanLine(ImportPlanner& planner, TextLine line);
void PlanFaults(ImportPlanner& planner, std::vector<TextFault>& faults);

// The plan, once the text has ended: a numbered line replaces its record's question
// and, unless its answer is empty, the answer in capitals; a line without a number
// does the same to the next free slot, lowest number first (a slot that a numbered
// line changes is not free for this; one whose exported line came back unchanged
// is). A line whose texts equal the record's, or that leaves the record the same
// bytes, changes nothing. The records are read again from `source` as far as the
// lines need them, and each must be as the file was first read (`changed_since`
// names those that are not). 0 or the errno of a failed read.
int FinishPlan(ImportPlanner& planner, const RecordSource& source, ImportPlan& plan);

// Whether the file is still what the plan was made against, once the import holds it
// alone, just before the writes (another program may have changed it since the
// import first read it): as many records (`records`, counted now), the same free
// slots, and every record the plan looked at with the question and answer first read,
// length bytes and all. `changed` gets the records that are not so, ascending, and
// `size_changed` tells of a count that differs. 0 or the errno of a failed read.
int CheckPlanBasis(const PlanBasis& basis, std::int64_t records, const RecordSource& source,
                   std::vector<std::int64_t>& changed, bool& size_changed);

// The record as the plan's line for it leaves it: unchanged when the line holds its
// texts as exported, else edited by the rule of an edit. True when that changes it.
bool ApplyLine(const TextLine& line, TriviaRecord& record);
