// The record store's one way in: a change in blocks of records, each read, edited and
// its old bytes saved; the journal sealed; each block written; the records fsynced and
// the journal removed.

#include "store/record_store.h"

#include <cerrno>
#include <vector>

#include "console/files/temporary_files.h"

namespace {

// Records read at a time; records this far apart are read apart, not with the records
// between them.
constexpr std::int64_t kBlockRecords = 1024;
constexpr std::int64_t kGapRecords = 8;

// The end of the block that starts at numbers[at] (ascending numbers): the numbers
// after it up to kBlockRecords records on, none far from the one before.
size_t BlockEnd(std::span<const std::int64_t> numbers, size_t at) {
  size_t end = at + 1;
  while (end < numbers.size() && numbers[end] < numbers[at] + kBlockRecords &&
         numbers[end] - numbers[end - 1] <= kGapRecords)
    ++end;
  return end;
}

// The records of one block as the disk holds them (while their old bytes are saved),
// as the edit leaves them, and the numbers of those it changed.
struct Block {
  std::int64_t first = 0;
  std::vector<unsigned char> old_records, new_records;
  std::vector<std::int64_t> changed;
};

// The records of `numbers` (all within one block) read into `new_records` and edited
// there; with `keep_old`, as read into `old_records` too.
int EditBlock(RecordFile& file, std::span<const std::int64_t> numbers, const RecordEdit& edit, bool keep_old,
              Block& block, ChangeResult& result) {
  const size_t size = static_cast<size_t>(file.record_size);
  block.first = numbers.front();
  const std::int64_t count = numbers.back() - block.first + 1;
  block.new_records.resize(static_cast<size_t>(count) * size);
  std::int64_t got = 0;
  if (int err = ReadRecordRun(file, block.first, block.new_records.data(), count, got)) return err;
  if (got < count) {
    result.record_gone = true;
    return ENXIO;
  }
  if (keep_old) block.old_records = block.new_records;
  block.changed.clear();
  for (std::int64_t n : numbers)
    if (edit(n, &block.new_records[static_cast<size_t>(n - block.first) * size])) block.changed.push_back(n);
  return 0;
}

// Changed records of several blocks, their numbers ascending and their new bytes one
// after another.
struct Kept {
  std::vector<std::int64_t> numbers;
  std::vector<unsigned char> records;
};

void Keep(const Block& block, size_t record_size, Kept& kept) {
  for (const std::int64_t n : block.changed) {
    const auto* record = &block.new_records[static_cast<size_t>(n - block.first) * record_size];
    kept.numbers.push_back(n);
    kept.records.insert(kept.records.end(), record, record + record_size);
  }
}

// Runs of consecutive numbers among the kept records, each handed to `act` with its
// first record's byte offset among them and its count.
template <typename Act>
int ForEachKeptRun(const Kept& kept, size_t record_size, const Act& act) {
  for (size_t i = 0; i < kept.numbers.size();) {
    size_t end = i + 1;
    while (end < kept.numbers.size() && kept.numbers[end] == kept.numbers[end - 1] + 1) ++end;
    if (int err = act(kept.numbers[i], i * record_size, static_cast<std::int64_t>(end - i))) return err;
    i = end;
  }
  return 0;
}

// Runs of consecutive numbers among the block's changed ones, each handed to `act`
// with its first record's byte offset in the block and its count.
template <typename Act>
int ForEachRun(const Block& block, size_t record_size, const Act& act) {
  const std::vector<std::int64_t>& changed = block.changed;
  for (size_t i = 0; i < changed.size();) {
    size_t end = i + 1;
    while (end < changed.size() && changed[end] == changed[end - 1] + 1) ++end;
    const size_t at = static_cast<size_t>(changed[i] - block.first) * record_size;
    if (int err = act(changed[i], at, static_cast<std::int64_t>(end - i))) return err;
    i = end;
  }
  return 0;
}

// The number and the checksum of the new bytes a change writes of every changed record
// of the block (its first `width`), in order, for the second pass to be held to.
void AddNewSums(const Block& block, size_t record_size, size_t width, std::vector<std::uint64_t>& sums) {
  for (std::int64_t n : block.changed) {
    sums.push_back(static_cast<std::uint64_t>(n));
    sums.push_back(ChecksumOf(&block.new_records[static_cast<size_t>(n - block.first) * record_size], width));
  }
}

}  // namespace

void RecordStore::RemoveLeftoverTemporaries(const UndoNames& names) {
  if (names.temporaries) ::RemoveLeftoverTemporaries(names.undo);
}

int RecordStore::PutBackLeftover(const UndoNames& names, PutBack& result) {
  result = PutBack{};
  if (int err = TakeChangeLock(journal_, file_, names, ChangeDescription{})) return err;
  result = PutBackJournalLeft(journal_);  // gone meanwhile: a change that was running finished
  ReleaseChangeLock(journal_);
  return 0;
}

int RecordStore::Change(const UndoNames& names, std::span<const std::int64_t> numbers, const RecordEdit& edit,
                        const ChangeDescription& what, const std::function<int()>& check, ChangeResult& result) {
  result = ChangeResult{};
  int err = TakeChangeLock(journal_, file_, names, what);
  if (err) {
    if (err != EWOULDBLOCK) result.failed = ChangeStep::kBegin;
    return err;
  }
  result.leftover = PutBackJournalLeft(journal_);
  if (KeepsChangesOut(result.leftover)) {
    ReleaseChangeLock(journal_);
    result.failed = ChangeStep::kBegin;
    return result.leftover.err && result.leftover.outcome == PutBack::Outcome::kFailed ? result.leftover.err : EEXIST;
  }
  if (check && (err = check())) {
    result.failed = ChangeStep::kCheck;
    (void)Rollback(journal_);  // nothing is written yet
    return err;
  }
  if ((err = MakeChange(numbers, edit, result))) {
    result.undone = Rollback(journal_);
    return err;
  }
  result.removal_err = journal_.removal_err;
  result.removal_marked = journal_.removal_marked;
  ReleaseChangeLock(journal_);
  return 0;
}

// The steps after the change has begun; the step that failed is in the result. A
// change of no more records than a block holds keeps its new records between its two
// passes; a larger one reads each block again for its writes and edits it again, held
// to the first pass's checksums: the change lock keeps every other change out
// meanwhile.
int RecordStore::MakeChange(std::span<const std::int64_t> numbers, const RecordEdit& edit, ChangeResult& result) {
  const size_t size = static_cast<size_t>(file_.record_size);
  const size_t width = static_cast<size_t>(KeptWidth(journal_.header));
  std::vector<std::pair<size_t, size_t>> blocks;
  for (size_t at = 0; at < numbers.size(); at = blocks.back().second) blocks.emplace_back(at, BlockEnd(numbers, at));
  const auto fail = [&](ChangeStep step, int err) {
    result.failed = step;
    return err;
  };
  Block block;
  std::vector<std::uint64_t> new_sums;
  // The changed records of several blocks, kept while they fit in one block: the block
  // of their writes, made of runs of their own.
  Kept kept;
  bool keeping = blocks.size() > 1;
  for (const auto& [at, end] : blocks) {
    if (int err = EditBlock(file_, numbers.subspan(at, end - at), edit, true, block, result))
      return fail(ChangeStep::kRead, err);
    if (blocks.size() > 1) AddNewSums(block, size, width, new_sums);
    keeping = keeping && kept.numbers.size() + block.changed.size() <= static_cast<size_t>(kBlockRecords);
    if (keeping) Keep(block, size, kept);
    if (int err = ForEachRun(block, size, [&](std::int64_t first, size_t byte, std::int64_t count) {
          return SaveRun(journal_, first, count, &block.old_records[byte], &block.new_records[byte]);
        }))
      return fail(ChangeStep::kSave, err);
  }
  const bool saved = journal_.state == JournalState::kJournalWriting;
  if (saved) {
    if (int err = SealJournal(journal_)) return fail(ChangeStep::kSave, err);
    if (int err = SyncJournalFolder(journal_)) return fail(ChangeStep::kSave, err);
  }
  const auto write_run = [&](const unsigned char* records, std::int64_t first, std::int64_t count) {
    std::int64_t written = 0;
    const int e = WriteRun(journal_, first, count, records, written);
    result.changed += written;
    if (e) result.failed_record = first + written;
    return e;
  };
  const auto write = [&](const Block& from) {
    return ForEachRun(from, size, [&](std::int64_t first, size_t byte, std::int64_t count) {
      return write_run(&from.new_records[byte], first, count);
    });
  };
  if (saved && keeping) {
    if (int err = ForEachKeptRun(kept, size, [&](std::int64_t first, size_t byte, std::int64_t count) {
          return write_run(&kept.records[byte], first, count);
        }))
      return fail(ChangeStep::kWrite, err);
    blocks.clear();
    new_sums.clear();
  }
  size_t next_sum = 0;
  for (size_t i = 0; i < blocks.size() && saved; ++i) {
    const auto& [at, end] = blocks[i];
    if (blocks.size() > 1) {
      if (int err = EditBlock(file_, numbers.subspan(at, end - at), edit, false, block, result))
        return fail(ChangeStep::kRead, err);
      std::vector<std::uint64_t> again;
      AddNewSums(block, size, width, again);
      for (const std::uint64_t sum : again)
        if (next_sum >= new_sums.size() || new_sums[next_sum++] != sum) {
          result.edit_differed = true;
          return fail(ChangeStep::kRead, EIO);
        }
    }
    if (int err = write(block)) return fail(ChangeStep::kWrite, err);
  }
  if (saved && next_sum != new_sums.size()) {
    result.edit_differed = true;
    return fail(ChangeStep::kRead, EIO);
  }
  if (saved) {
    if (int err = SyncRecords(journal_)) return fail(ChangeStep::kFinish, err);
  }
  if (int err = RemoveJournal(journal_)) return fail(ChangeStep::kFinish, err);
  return 0;
}
