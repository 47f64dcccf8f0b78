// Changes of records in place through an undo file: the order of writes and forcings,
// and the put-back of an undo file a change left behind.

#include "console/files/record_changes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "console/files/file_access.h"
#include "console/files/file_opening.h"
#include "console/files/temporary_files.h"

namespace {

// A run of records this small goes to the undo file in one write with its head.
constexpr size_t kSmallRun = 4096;
// The largest block of records a put-back moves at a time.
constexpr size_t kPutBackBlockBytes = 1 << 20;

bool Present(const std::string& path) { return KindOfName(path, Links::kRefused) != FileKind::kNothing; }

// An undo file is a plain file of this program's making: a link, a directory, a FIFO or
// a device of its name is someone else's, never followed, opened or waited on.
int OpenUndoFile(const std::string& path, int flags, int& fd, FileKind& found) {
  return OpenUserFile(path, {.flags = flags, .links = Links::kRefused}, fd, found);
}

// ---- Leaving the undo file --------------------------------------------------------

// Removes the undo file and forces the removal to the disk. One that cannot be removed
// is emptied, which makes it harmless (an empty undo file puts nothing back); the
// errno of the removal is given either way.
int RemoveUndoFile(const std::string& path, int fd) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    const int err = errno;
    if (fd >= 0 && ::ftruncate(fd, 0) == 0) (void)ForceFile(fd);
    return err;
  }
  return ForceDirectoryOf(path);
}

// Moves the undo file aside to `kept`, never over an entry of that name, and forces
// the directory. 0 or the errno.
int KeepAside(const std::string& path, const std::string& kept) {
  if (kept.empty() || Present(kept)) return EEXIST;
  if (::rename(path.c_str(), kept.c_str()) != 0) return errno;
  return ForceDirectoryOf(kept);
}

// ---- Putting back -------------------------------------------------------------------

// Whether each record of the block holds, sector by sector, its old bytes or this
// change's new ones: false for a record that holds neither, or is gone from the file.
int BlockIsThisChanges(RecordFile& file, const UndoBlock& block, std::vector<unsigned char>& now, bool& ours) {
  const size_t size = static_cast<size_t>(file.record_size);
  const int pieces = PiecesPerRecord(file.record_size);
  std::int64_t there = 0;
  if (int err = ReadRecordRun(file, block.first, now.data(), block.count, there)) return err;
  if (there < block.count) {
    ours = false;
    return 0;
  }
  for (std::int64_t i = 0; i < block.count && ours; ++i) {
    const std::int64_t n = block.first + i;
    const unsigned char* was = block.old_bytes + static_cast<size_t>(i) * size;
    const unsigned char* is = now.data() + static_cast<size_t>(i) * size;
    const std::uint64_t* sums = block.new_pieces + static_cast<size_t>(i) * static_cast<size_t>(pieces);
    for (int p = 0; p < pieces && ours; ++p) {
      size_t from = 0, to = 0;
      PieceOfRecord(n, file.record_size, p, from, to);
      if (from == to || std::memcmp(was + from, is + from, to - from) == 0) continue;
      ours = ChecksumOf(is + from, to - from) == sums[p];
    }
  }
  return 0;
}

// Writes back the bytes of the block's records that now differ from the old ones, from
// the first differing byte to the last: what the change never reached needs no write,
// nor room on the disk, nor a file-size limit it went past.
int PutBackBlock(RecordFile& file, const UndoBlock& block, std::vector<unsigned char>& now, std::int64_t& put_back) {
  const size_t size = static_cast<size_t>(file.record_size);
  std::int64_t there = 0;
  if (int err = ReadRecordRun(file, block.first, now.data(), block.count, there)) return err;
  for (std::int64_t i = 0; i < there; ++i) {
    const unsigned char* was = block.old_bytes + static_cast<size_t>(i) * size;
    const unsigned char* is = now.data() + static_cast<size_t>(i) * size;
    size_t from = 0, to = size;
    while (from < size && was[from] == is[from]) ++from;
    if (from == size) continue;
    while (was[to - 1] == is[to - 1]) --to;
    int err = 0;
    const off_t at = static_cast<off_t>((block.first + i) * file.record_size) + static_cast<off_t>(from);
    WriteAt(file.fd, was + from, to - from, at, err);
    if (err) return err;
    ++put_back;
  }
  return 0;  // records past the end of the file (cut by someone since) stay gone
}

// Says in the undo file that its put-back has begun, before the first record is
// written back: a put-back stopped part way (a write that failed inside a record) is
// then gone on with, not taken for another file's. One write within its first sector.
int MarkPutBackBegun(int fd, const UndoJudgement& j) {
  if (j.header.put_back_begun) return 0;
  UndoHeader h = j.header;
  h.put_back_begun = true;
  unsigned char header[kUndoHeaderSize];
  EncodeUndoHeader(h, j.body, header);
  int err = 0;
  WriteAt(fd, header, sizeof header, 0, err);
  return err;
}

std::int64_t BlockRecordsFor(int record_size) {
  return static_cast<std::int64_t>(std::max<size_t>(1, kPutBackBlockBytes / static_cast<size_t>(record_size)));
}

// The undo file open as `fd`, at `names.undo`, put back into `file`, the change lock
// held. `own`: the undo file of this program's change, whose records hold nothing but
// its bytes, whole or in part, even where a failed write stopped inside a sector.
PutBack PutBackUndoFile(int fd, RecordFile& file, const UndoNames& names, bool own) {
  PutBack result;
  const UndoJudgement j = JudgeUndoFile(fd, file.record_size);
  result.change = j.header.change;
  result.change_records = static_cast<std::int64_t>(j.header.records);
  result.what = j.what;
  switch (j.verdict) {
    case UndoJudgement::Verdict::kFailed:
      result.outcome = PutBack::Outcome::kFailed;
      result.err = j.err;
      return result;
    case UndoJudgement::Verdict::kNotOurs:
      result.outcome = PutBack::Outcome::kNotOurs;
      return result;
    case UndoJudgement::Verdict::kCutShort:
      result.outcome = PutBack::Outcome::kCutShort;
      if ((result.err = RemoveUndoFile(names.undo, fd))) result.outcome = PutBack::Outcome::kRestoredKept;
      return result;
    case UndoJudgement::Verdict::kDamaged:
      result.outcome = PutBack::Outcome::kDamaged;
      result.named = UndoRecordsInWords(fd, file.record_size);
      // Where it cannot be moved aside it stays under its own name, and keeps changes
      // out there as well.
      result.stays = KeepAside(names.undo, names.damaged) != 0;
      result.kept = result.stays ? names.undo : names.damaged;
      return result;
    case UndoJudgement::Verdict::kForeign:
    case UndoJudgement::Verdict::kWhole:
      break;
  }
  const std::int64_t block_records = BlockRecordsFor(file.record_size);
  std::vector<unsigned char> now(static_cast<size_t>(block_records) * static_cast<size_t>(file.record_size));
  bool ours = j.verdict == UndoJudgement::Verdict::kWhole;
  if (ours && !own && j.header.layout == 2 && !j.header.put_back_begun) {
    int err = ForEachUndoBlock(fd, j.header, block_records, [&](const UndoBlock& block) {
      int e = BlockIsThisChanges(file, block, now, ours);
      return e ? e : (ours ? 0 : -1);
    });
    if (err > 0) {
      result.outcome = PutBack::Outcome::kFailed;
      result.err = err;
      return result;
    }
  }
  if (!ours) {
    result.outcome = PutBack::Outcome::kForeign;
    result.err = KeepAside(names.undo, names.foreign);
    result.stays = result.err != 0;  // then it keeps changes out: no undo file can take its name
    result.kept = result.stays ? names.undo : names.foreign;
    return result;
  }
  // An undo file this program may only read is put back all the same, unmarked.
  if (j.header.layout == 2) (void)MarkPutBackBegun(fd, j);
  int err = ForEachUndoBlock(fd, j.header, block_records,
                             [&](const UndoBlock& block) { return PutBackBlock(file, block, now, result.records); });
  if (!err) err = ForceRecordFile(file);
  if (err) {
    result.outcome = PutBack::Outcome::kFailed;
    result.err = err;
    return result;
  }
  result.outcome = PutBack::Outcome::kRestored;
  if ((result.err = RemoveUndoFile(names.undo, fd))) result.outcome = PutBack::Outcome::kRestoredKept;
  return result;
}

// A damaged undo file kept earlier, still there: no change until the user chooses.
bool DamagedOneWaits(const UndoNames& names, int record_size) {
  int fd = -1;
  FileKind found = FileKind::kNothing;
  if (OpenUndoFile(names.damaged, O_RDONLY, fd, found) != 0) return false;
  const UndoJudgement j = JudgeUndoFile(fd, record_size);
  ::close(fd);
  return j.verdict != UndoJudgement::Verdict::kNotOurs && j.verdict != UndoJudgement::Verdict::kCutShort;
}

// What the undo file's name holds, put back into `file`, the change lock held. Only a
// plain file can be an undo file (a change makes it so): whatever else has its name is
// someone else's, and keeps changes out.
PutBack PutBackIfThere(RecordFile& file, const UndoNames& names) {
  PutBack result;
  if (names.several) {
    result.outcome = PutBack::Outcome::kSeveral;
    return result;
  }
  if (DamagedOneWaits(names, file.record_size)) {
    result.outcome = PutBack::Outcome::kDamagedWaits;
    result.kept = names.damaged;
    return result;
  }
  int fd = -1;
  FileKind found = FileKind::kNothing;
  int err = OpenUndoFile(names.undo, O_RDWR, fd, found);
  // One this program may only read (no write bit, for root too) is put back all the same.
  if (err == EACCES && found == FileKind::kFile) err = OpenUndoFile(names.undo, O_RDONLY, fd, found);
  if (err == EACCES && found != FileKind::kFile && found != FileKind::kNothing) {
    result.outcome = PutBack::Outcome::kNotOurs;
    result.what = std::string("it is ") + KindWords(found);
  } else if (err && err != ENOENT) {
    result.outcome = PutBack::Outcome::kFailed;
    result.err = err;
  } else if (!err) {
    result = PutBackUndoFile(fd, file, names, false);
    ::close(fd);
  }
  return result;
}

void EndChange(RecordChange& change, ChangeState state) {
  CloseQuietly(change.undo_fd);
  if (!change.temporary.empty()) ::unlink(change.temporary.c_str());
  change.temporary.clear();
  const bool began = change.state != ChangeState::kNone && change.state != ChangeState::kFinished &&
                     change.state != ChangeState::kPutBack;
  if (began && change.file) UnlockRecordChanges(*change.file);
  if (began) LetSignalsIn(change.held);
  change.state = state;
}

}  // namespace

bool KeepsChangesOut(const PutBack& put_back) {
  switch (put_back.outcome) {
    case PutBack::Outcome::kRestoredKept:
    case PutBack::Outcome::kDamaged:
    case PutBack::Outcome::kDamagedWaits:
    case PutBack::Outcome::kNotOurs:
    case PutBack::Outcome::kSeveral:
    case PutBack::Outcome::kFailed:
      return true;
    case PutBack::Outcome::kNothing:
    case PutBack::Outcome::kRestored:
    case PutBack::Outcome::kCutShort:
      return false;
    case PutBack::Outcome::kForeign:
      return put_back.stays;
  }
  return true;
}

RecordChange::~RecordChange() {
  if (state != ChangeState::kNone && state != ChangeState::kFinished && state != ChangeState::kPutBack)
    (void)UndoRecordChange(*this);
}

// ---- A change -----------------------------------------------------------------------

int BeginRecordChange(RecordChange& change, RecordFile& file, const UndoNames& names, const ChangeDescription& what,
                      PutBack& leftover) {
  leftover = PutBack{};
  if (change.state != ChangeState::kNone && change.state != ChangeState::kFinished &&
      change.state != ChangeState::kPutBack)
    return EINVAL;
  if (int err = LockRecordChanges(file, LockWait::kNoWait)) return err;
  change.file = &file;
  change.names = names;
  change.header = UndoHeader{};
  change.header.record_size = static_cast<std::uint32_t>(file.record_size);
  change.header.change = what;
  change.checksum = StreamChecksum{};
  change.held = HoldSignals();
  change.state = ChangeState::kReady;
  if (names.temporaries) RemoveLeftoverTemporaries(names.undo);
  leftover = PutBackIfThere(file, names);
  if (KeepsChangesOut(leftover)) {
    EndChange(change, ChangeState::kNone);
    return leftover.err && leftover.outcome == PutBack::Outcome::kFailed ? leftover.err : EEXIST;
  }
  return 0;
}

int SaveOldRecords(RecordChange& change, std::int64_t first, std::int64_t count, const void* old_records,
                   const void* new_records) {
  if (change.state != ChangeState::kReady && change.state != ChangeState::kUndoBeingWritten) return EINVAL;
  if (first < 0 || count <= 0) return EINVAL;
  const RecordFile& file = *change.file;
  if (change.undo_fd < 0) {
    if (int err = MakeTemporaryBeside(change.names.undo, change.temporary, change.undo_fd)) return err;
    change.state = ChangeState::kUndoBeingWritten;
  }
  const size_t size = static_cast<size_t>(file.record_size);
  const size_t pieces = static_cast<size_t>(PiecesPerRecord(file.record_size));
  const size_t old_bytes = static_cast<size_t>(count) * size;
  // The run's head, its old records and their new bytes' checksums: a small run in one
  // write, a large one in three, never copied whole.
  unsigned char head[kUndoRunHeadSize];
  EncodeRunHead(first, count, head);
  std::vector<unsigned char>& sums = change.sums;
  sums.resize(static_cast<size_t>(count) * pieces * 8);
  std::vector<std::uint64_t> record_sums(pieces);
  for (std::int64_t i = 0; i < count; ++i) {
    ChecksumPieces(first + i, file.record_size,
                   static_cast<const unsigned char*>(new_records) + static_cast<size_t>(i) * size, record_sums.data());
    for (size_t p = 0; p < pieces; ++p)
      PutLittleEndian(&sums[(static_cast<size_t>(i) * pieces + p) * 8], record_sums[p], 8);
  }
  const off_t at = static_cast<off_t>(kUndoHeaderSize + change.header.body_bytes);
  int err = 0;
  if (old_bytes + sums.size() <= kSmallRun) {
    unsigned char run[kUndoRunHeadSize + kSmallRun];
    std::memcpy(run, head, sizeof head);
    std::memcpy(run + sizeof head, old_records, old_bytes);
    std::memcpy(run + sizeof head + old_bytes, sums.data(), sums.size());
    WriteAt(change.undo_fd, run, sizeof head + old_bytes + sums.size(), at, err);
  } else {
    WriteAt(change.undo_fd, head, sizeof head, at, err);
    if (!err) WriteAt(change.undo_fd, old_records, old_bytes, at + static_cast<off_t>(sizeof head), err);
    if (!err) WriteAt(change.undo_fd, sums.data(), sums.size(), at + static_cast<off_t>(sizeof head + old_bytes), err);
  }
  if (err) return err;
  ChecksumAdd(change.checksum, head, sizeof head);
  ChecksumAdd(change.checksum, old_records, old_bytes);
  ChecksumAdd(change.checksum, sums.data(), sums.size());
  const size_t run_bytes = sizeof head + old_bytes + sums.size();
  change.header.body_bytes += run_bytes;
  change.header.records += static_cast<std::uint64_t>(count);
  ++change.header.runs;
  return 0;
}

int SealUndoFile(RecordChange& change) {
  if (change.state != ChangeState::kUndoBeingWritten) return EINVAL;
  unsigned char header[kUndoHeaderSize];
  EncodeUndoHeader(change.header, change.checksum, header);
  int err = 0;
  WriteAt(change.undo_fd, header, sizeof header, 0, err);
  if (err) return err;
  if ((err = ForceFile(change.undo_fd))) return err;
  // Never over an entry of that name: under the change lock, only one that the user put
  // there since the start of the change.
  if (Present(change.names.undo)) return EEXIST;
  if (::rename(change.temporary.c_str(), change.names.undo.c_str()) != 0) return errno;
  change.temporary.clear();
  if ((err = ForceDirectoryOf(change.names.undo))) return err;
  change.state = ChangeState::kUndoSealed;
  return 0;
}

int WriteChangedRecords(RecordChange& change, std::int64_t first, std::int64_t count, const void* new_records,
                        std::int64_t& written) {
  written = 0;
  if (change.state != ChangeState::kUndoSealed && change.state != ChangeState::kRecordsBeingWritten) return EINVAL;
  change.state = ChangeState::kRecordsBeingWritten;
  return WriteRecordRun(*change.file, first, new_records, count, written);
}

int FinishRecordChange(RecordChange& change) {
  if (change.state == ChangeState::kUndoBeingWritten) return EINVAL;  // sealed or nothing saved
  if (change.state != ChangeState::kReady && change.state != ChangeState::kUndoSealed &&
      change.state != ChangeState::kRecordsBeingWritten)
    return EINVAL;
  if (change.undo_fd >= 0) {
    // Records that may not be on the disk keep their undo file, and the change open.
    if (int err = ForceRecordFile(*change.file)) return err;
    if (int err = RemoveUndoFile(change.names.undo, change.undo_fd)) return err;
  }
  EndChange(change, ChangeState::kFinished);
  return 0;
}

PutBack UndoRecordChange(RecordChange& change) {
  PutBack result;
  switch (change.state) {
    case ChangeState::kNone:
    case ChangeState::kFinished:
    case ChangeState::kPutBack:
      return result;
    case ChangeState::kReady:
    case ChangeState::kUndoBeingWritten:
      // No record is written before the seal: the temporary only goes, or the undo file
      // itself when the seal failed after its rename (in forcing the directory).
      result.outcome = PutBack::Outcome::kRestored;
      if (change.undo_fd >= 0 && change.temporary.empty() &&
          (result.err = RemoveUndoFile(change.names.undo, change.undo_fd)))
        result.outcome = PutBack::Outcome::kRestoredKept;
      break;
    case ChangeState::kUndoSealed:
    case ChangeState::kRecordsBeingWritten:
      result = PutBackUndoFile(change.undo_fd, *change.file, change.names, true);
      break;
  }
  EndChange(change, ChangeState::kPutBack);
  return result;
}

int PutBackLeftover(RecordFile& file, const UndoNames& names, PutBack& result) {
  result = PutBack{};
  if (int err = LockRecordChanges(file, LockWait::kNoWait)) return err;
  const HeldSignals held = HoldSignals();
  if (names.temporaries) RemoveLeftoverTemporaries(names.undo);
  result = PutBackIfThere(file, names);  // gone meanwhile: a change that was running finished
  UnlockRecordChanges(file);
  LetSignalsIn(held);
  return 0;
}
