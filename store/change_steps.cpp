// The steps of a change: the order of writes and fsyncs, each step checked against the
// state it takes, and the rollback of a journal a change left behind.

#include "store/change_steps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "console/files/file_access.h"
#include "console/files/file_names.h"
#include "console/files/file_opening.h"
#include "console/files/temporary_files.h"

namespace {

// The largest block of records a rollback moves at a time.
constexpr size_t kPutBackBlockBytes = 1 << 20;

// The runs saved go to the journal in writes of about this many bytes.
constexpr size_t kJournalWriteBytes = 1 << 20;

bool Present(const std::string& path) { return KindOfName(path, Links::kRefused) != FileKind::kNothing; }

// The fields a change of this file writes: the names' own, or the whole record.
std::vector<int> FieldsOf(const UndoNames& names, const RecordFile& file) {
  return names.fields.empty() ? std::vector<int>{file.record_size} : names.fields;
}

// A journal is a plain file of this program's making: a link, a directory, a FIFO or a
// device of its name is someone else's, never followed, opened or waited on.
int OpenJournal(const std::string& path, int flags, int& fd, FileKind& found) {
  return OpenUserFile(path, {.flags = flags, .links = Links::kRefused}, fd, found);
}

bool Open(JournalState s) { return s != JournalState::kIdle && s != JournalState::kCommitted; }

// The state check on entry to a step, as a pager asserts its state: a step asked in a
// state it does not take fails the change (only a rollback is left), and changes nothing
// of an idle one.
bool StateIs(ChangeJournal& j, std::initializer_list<JournalState> allowed) {
  if (std::find(allowed.begin(), allowed.end(), j.state) != allowed.end()) return true;
  if (Open(j.state)) j.state = JournalState::kFailed;
  return false;
}

// A step that failed leaves the change failed.
int Failed(ChangeJournal& j, int err) {
  if (err) j.state = JournalState::kFailed;
  return err;
}

// ---- Leaving the journal ----------------------------------------------------------

// Unlinks the journal and fsyncs the folder. 0 or the errno of the unlink (the journal
// still there) or of the fsync (gone, but perhaps not yet on the disk).
int UnlinkJournal(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
  return ForceDirectoryOf(path);
}

// Moves the journal aside to `kept`, never over an entry of that name, and fsyncs the
// folder. 0 or the errno.
int KeepAside(const std::string& path, const std::string& kept) {
  if (kept.empty() || Present(kept)) return EEXIST;
  if (::rename(path.c_str(), kept.c_str()) != 0) return errno;
  return ForceDirectoryOf(kept);
}

// Where the file system keeps no locks, no temporary tells whether its maker still
// holds it, so under the change lock every journal temporary of this user's goes:
// where locks are kept no change runs meanwhile, and where they are not, a change that
// runs meanwhile loses its temporary before any record is written and fails whole (its
// rename finds nothing). Never through a link, never another account's.
void RemoveEveryJournalTemporary(const std::string& undo) {
  const size_t slash = undo.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : undo.substr(0, slash);
  std::vector<std::string> entries;
  if (!ListEntries(folder, entries)) return;
  for (const std::string& entry : entries) {
    if (!IsTemporaryFor(undo, entry)) continue;
    const std::string path = PathInDirectory(folder, entry);
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(path.c_str());
  }
}

// ---- Rolling back -------------------------------------------------------------------

// Whether each record of the block holds, piece by piece, its old bytes or this
// change's new ones, in the bytes the journal keeps (the rest is another program's):
// false for a record that holds neither, or is gone from the file.
int BlockIsThisChanges(RecordFile& file, const UndoBlock& block, std::vector<unsigned char>& now, bool& ours) {
  const size_t size = static_cast<size_t>(file.record_size), width = static_cast<size_t>(block.width);
  const int pieces = PiecesPerRecord(block.width);
  std::int64_t there = 0;
  if (int err = ReadRecordRun(file, block.first, now.data(), block.count, there)) return err;
  if (there < block.count) {
    ours = false;
    return 0;
  }
  for (std::int64_t i = 0; i < block.count && ours; ++i) {
    const std::int64_t n = block.first + i;
    const unsigned char* was = block.old_bytes + static_cast<size_t>(i) * width;
    const unsigned char* is = now.data() + static_cast<size_t>(i) * size;
    for (int p = 0; p < pieces && ours; ++p) {
      size_t from = 0, to = 0;
      PieceOfRecord(n, file.record_size, block.width, p, from, to);
      if (from == to || std::memcmp(was + from, is + from, to - from) == 0) continue;
      ours = ChecksumOf(is + from, to - from) == block.new_pieces[static_cast<size_t>(i) * pieces + p];
    }
  }
  return 0;
}

// Writes back, piece by piece, the pieces of the block's records that now differ from
// the old ones: each piece holds its old bytes or its new ones whenever this stops, so
// a rollback cut short is proven again as any other. What the change never reached
// needs no write, nor room on the disk, nor a file-size limit it went past.
int PutBackBlock(RecordFile& file, const UndoBlock& block, std::vector<unsigned char>& now, std::int64_t& put_back) {
  const size_t size = static_cast<size_t>(file.record_size), width = static_cast<size_t>(block.width);
  const int pieces = PiecesPerRecord(block.width);
  std::int64_t there = 0;
  if (int err = ReadRecordRun(file, block.first, now.data(), block.count, there)) return err;
  for (std::int64_t i = 0; i < there; ++i) {
    const std::int64_t n = block.first + i;
    const unsigned char* was = block.old_bytes + static_cast<size_t>(i) * width;
    const unsigned char* is = now.data() + static_cast<size_t>(i) * size;
    bool wrote = false;
    for (int p = 0; p < pieces; ++p) {
      size_t from = 0, to = 0;
      PieceOfRecord(n, file.record_size, block.width, p, from, to);
      if (from == to || std::memcmp(was + from, is + from, to - from) == 0) continue;
      int err = 0;
      WriteAt(file.fd, was + from, to - from, static_cast<off_t>(n * file.record_size) + static_cast<off_t>(from), err);
      if (err) return err;
      wrote = true;
    }
    put_back += wrote;
  }
  return 0;  // records past the end of the file (cut by someone since) stay gone
}

std::int64_t BlockRecordsFor(int record_size) {
  return static_cast<std::int64_t>(std::max<size_t>(1, kPutBackBlockBytes / static_cast<size_t>(record_size)));
}

// Whose journal may be rolled back into the file: the running user's, or the file's
// owner's. Another account's (a sticky or group-writable folder) could hold any bytes
// it chose as the old ones.
bool Trusted(int undo_fd, const RecordFile& file, unsigned& owner) {
  struct stat undo, data;
  if (::fstat(undo_fd, &undo) != 0 || ::fstat(file.fd, &data) != 0) return false;
  owner = static_cast<unsigned>(undo.st_uid);
  return undo.st_uid == ::geteuid() || undo.st_uid == data.st_uid;
}

// The journal open as `fd`, at `names.undo`, rolled back into `file`, the change lock
// held. Every record it names is proven first to hold its old bytes or this change's
// new ones, piece by piece; its own change's journal too (`own`), which is trusted.
PutBack RollBackJournal(int fd, RecordFile& file, const UndoNames& names, bool own) {
  PutBack result;
  const UndoJudgement j = JudgeUndoFile(fd, file.record_size, FieldsOf(names, file));
  result.change = j.header.change;
  result.change_records = static_cast<std::int64_t>(j.header.records);
  result.what = j.what;
  if (!own && j.verdict != UndoJudgement::Verdict::kNotOurs && j.verdict != UndoJudgement::Verdict::kFailed &&
      !Trusted(fd, file, result.owner)) {
    result.outcome = PutBack::Outcome::kUntrusted;
    result.err = KeepAside(names.undo, names.foreign);
    result.stays = result.err != 0;
    result.kept = result.stays ? names.undo : names.foreign;
    return result;
  }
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
      if ((result.err = UnlinkJournal(names.undo))) result.outcome = PutBack::Outcome::kRestoredKept;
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
  if (j.verdict == UndoJudgement::Verdict::kWhole && j.header.committed) {
    result.outcome = PutBack::Outcome::kCommitted;
    if ((result.err = UnlinkJournal(names.undo))) result.outcome = PutBack::Outcome::kRestoredKept;
    return result;
  }
  const std::int64_t block_records = BlockRecordsFor(file.record_size);
  std::vector<unsigned char> now(static_cast<size_t>(block_records) * static_cast<size_t>(file.record_size));
  // The first layout keeps no checksums of the new bytes: nothing can prove its records
  // this change's, and it is trusted by its owner alone. Its own change's journal holds
  // what this process wrote, whole or in part.
  bool ours = j.verdict == UndoJudgement::Verdict::kWhole;
  if (ours && !own && j.header.layout != 1) {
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
    result.stays = result.err != 0;  // then it keeps changes out: no journal can take its name
    result.kept = result.stays ? names.undo : names.foreign;
    return result;
  }
  int err = ForEachUndoBlock(fd, j.header, block_records,
                             [&](const UndoBlock& block) { return PutBackBlock(file, block, now, result.records); });
  if (!err) err = ForceRecordFile(file);
  if (err) {
    result.outcome = PutBack::Outcome::kFailed;
    result.err = err;
    return result;
  }
  result.outcome = PutBack::Outcome::kRestored;
  if ((result.err = UnlinkJournal(names.undo))) result.outcome = PutBack::Outcome::kRestoredKept;
  return result;
}

// A damaged journal kept earlier, still there: no change until the user chooses.
bool DamagedOneWaits(const UndoNames& names, const RecordFile& file) {
  int fd = -1;
  FileKind found = FileKind::kNothing;
  if (OpenJournal(names.damaged, O_RDONLY, fd, found) != 0) return false;
  const UndoJudgement j = JudgeUndoFile(fd, file.record_size, FieldsOf(names, file));
  ::close(fd);
  return j.verdict != UndoJudgement::Verdict::kNotOurs && j.verdict != UndoJudgement::Verdict::kCutShort;
}

// The runs saved so far and not yet written, written after those before. 0 or the errno.
int FlushJournal(ChangeJournal& j) {
  if (j.pending.empty()) return 0;
  int err = 0;
  const std::uint64_t at = kUndoHeaderSize + j.header.body_bytes - j.pending.size();
  WriteAt(j.undo_fd, j.pending.data(), j.pending.size(), static_cast<off_t>(at), err);
  if (err) return err;
  ChecksumAdd(j.checksum, j.pending.data(), j.pending.size());
  j.pending.clear();
  return 0;
}

// The marks a journal whose unlink failed gets, so that the next start removes it and
// rolls nothing back: the header rewritten as done, fsynced. 0 or the errno.
int MarkCommitted(ChangeJournal& j) {
  j.header.committed = true;
  unsigned char header[kUndoHeaderSize];
  EncodeUndoHeader(j.header, j.checksum, header);
  int err = 0;
  WriteAt(j.undo_fd, header, sizeof header, 0, err);
  return err ? err : ForceFile(j.undo_fd);
}

void EndChange(ChangeJournal& j) {
  CloseQuietly(j.undo_fd);
  j.pending.clear();
  if (!j.temporary.empty()) ::unlink(j.temporary.c_str());
  j.temporary.clear();
  if (j.state != JournalState::kIdle) {
    if (j.file) UnlockRecordChanges(*j.file);
    LetSignalsIn(j.held);
  }
  j.state = JournalState::kIdle;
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
    case PutBack::Outcome::kCommitted:
      return false;
    case PutBack::Outcome::kForeign:
    case PutBack::Outcome::kUntrusted:
      return put_back.stays;
  }
  return true;
}

ChangeJournal::~ChangeJournal() {
  if (state != JournalState::kIdle) (void)Rollback(*this);
}

// ---- The steps ----------------------------------------------------------------------

int TakeChangeLock(ChangeJournal& j, RecordFile& file, const UndoNames& names, const ChangeDescription& what) {
  if (!StateIs(j, {JournalState::kIdle})) return EINVAL;
  if (int err = LockRecordChanges(file)) return err;
  j.file = &file;
  j.names = names;
  j.header = UndoHeader{};
  j.header.record_size = static_cast<std::uint32_t>(file.record_size);
  j.header.fields = FieldsOf(names, file);
  j.header.change = what;
  j.checksum = StreamChecksum{};
  j.pending.clear();
  j.removal_err = 0;
  j.removal_marked = false;
  j.held = HoldSignals();
  j.state = JournalState::kLocked;
  if (names.temporaries && LocksWentUnkept()) RemoveEveryJournalTemporary(names.undo);
  else if (names.temporaries) RemoveLeftoverTemporaries(names.undo);
  return 0;
}

PutBack PutBackJournalLeft(ChangeJournal& j) {
  PutBack result;
  if (!StateIs(j, {JournalState::kLocked})) {
    result.outcome = PutBack::Outcome::kFailed;
    result.err = EINVAL;
    return result;
  }
  const UndoNames& names = j.names;
  if (names.several) {
    result.outcome = PutBack::Outcome::kSeveral;
    return result;
  }
  if (DamagedOneWaits(names, *j.file)) {
    result.outcome = PutBack::Outcome::kDamagedWaits;
    result.kept = names.damaged;
    return result;
  }
  int fd = -1;
  FileKind found = FileKind::kNothing;
  int err = OpenJournal(names.undo, O_RDONLY, fd, found);
  if (err == EACCES && found != FileKind::kFile && found != FileKind::kNothing) {
    result.outcome = PutBack::Outcome::kNotOurs;
    result.what = std::string("it is ") + KindWords(found);
  } else if (err && err != ENOENT) {
    result.outcome = PutBack::Outcome::kFailed;
    result.err = err;
  } else if (!err) {
    result = RollBackJournal(fd, *j.file, names, false);
    ::close(fd);
  }
  return result;
}

int SaveRun(ChangeJournal& j, std::int64_t first, std::int64_t count, const void* old_records,
            const void* new_records) {
  if (!StateIs(j, {JournalState::kLocked, JournalState::kJournalWriting})) return EINVAL;
  if (first < 0 || count <= 0) return Failed(j, EINVAL);
  const RecordFile& file = *j.file;
  if (j.undo_fd < 0) {
    if (int err = MakeTemporaryBeside(j.names.undo, j.temporary, j.undo_fd)) return Failed(j, err);
    j.state = JournalState::kJournalWriting;
  }
  const size_t size = static_cast<size_t>(file.record_size);
  const int width = KeptWidth(j.header);
  const size_t pieces = static_cast<size_t>(PiecesPerRecord(width));
  // The run: its head, the old fields of its records (trailing zeros left out), and the
  // checksums of their new bytes, sector piece by piece; runs go to the journal in
  // writes of about kJournalWriteBytes, the last at the seal.
  std::vector<unsigned char>& run = j.run;
  run.assign(kUndoRunHeadSize, 0);
  const auto* olds = static_cast<const unsigned char*>(old_records);
  const auto* news = static_cast<const unsigned char*>(new_records);
  for (std::int64_t i = 0; i < count; ++i) EncodeOldFields(j.header.fields, olds + static_cast<size_t>(i) * size, run);
  const std::uint64_t old_bytes = run.size() - kUndoRunHeadSize;
  EncodeRunHead(first, count, old_bytes, run.data());
  std::vector<std::uint64_t> record_sums(pieces);
  for (std::int64_t i = 0; i < count; ++i) {
    ChecksumPieces(first + i, file.record_size, width, news + static_cast<size_t>(i) * size, record_sums.data());
    for (size_t p = 0; p < pieces; ++p) {
      unsigned char sum[8];
      PutLittleEndian(sum, record_sums[p], 8);
      run.insert(run.end(), sum, sum + 8);
    }
  }
  j.pending.insert(j.pending.end(), run.begin(), run.end());
  j.header.body_bytes += run.size();
  j.header.records += static_cast<std::uint64_t>(count);
  ++j.header.runs;
  return j.pending.size() >= kJournalWriteBytes ? Failed(j, FlushJournal(j)) : 0;
}

int SealJournal(ChangeJournal& j) {
  if (!StateIs(j, {JournalState::kJournalWriting})) return EINVAL;
  if (int err = FlushJournal(j)) return Failed(j, err);
  unsigned char header[kUndoHeaderSize];
  EncodeUndoHeader(j.header, j.checksum, header);
  int err = 0;
  WriteAt(j.undo_fd, header, sizeof header, 0, err);
  if (err) return Failed(j, err);
  if ((err = ClearTemporaryMark(j.undo_fd, 0600))) return Failed(j, err);
  if ((err = ForceFile(j.undo_fd))) return Failed(j, err);
  // Never over an entry of that name: under the change lock, only one that the user put
  // there since the start of the change.
  if (Present(j.names.undo)) return Failed(j, EEXIST);
  if (::rename(j.temporary.c_str(), j.names.undo.c_str()) != 0) return Failed(j, errno);
  j.temporary.clear();
  j.state = JournalState::kJournalRenamed;
  return 0;
}

int SyncJournalFolder(ChangeJournal& j) {
  if (!StateIs(j, {JournalState::kJournalRenamed})) return EINVAL;
  if (int err = ForceDirectoryOf(j.names.undo)) return Failed(j, err);
  j.state = JournalState::kJournalSynced;
  return 0;
}

int WriteRun(ChangeJournal& j, std::int64_t first, std::int64_t count, const void* new_records, std::int64_t& written) {
  written = 0;
  if (!StateIs(j, {JournalState::kJournalSynced, JournalState::kRecordsWriting})) return EINVAL;
  j.state = JournalState::kRecordsWriting;
  RecordFile& file = *j.file;
  const int width = KeptWidth(j.header);
  if (width == file.record_size) return Failed(j, WriteRecordRun(file, first, new_records, count, written));
  // Only the fields a change writes: the bytes after them are another program's, which
  // may have written them since they were read.
  const auto* records = static_cast<const unsigned char*>(new_records);
  for (std::int64_t i = 0; i < count; ++i) {
    int err = 0;
    const size_t done = WriteAt(file.fd, records + static_cast<size_t>(i) * static_cast<size_t>(file.record_size),
                                static_cast<size_t>(width), static_cast<off_t>((first + i) * file.record_size), err);
    if (err || done != static_cast<size_t>(width)) return Failed(j, err ? err : EIO);
    ++written;
  }
  return 0;
}

int SyncRecords(ChangeJournal& j) {
  if (!StateIs(j, {JournalState::kRecordsWriting})) return EINVAL;
  if (int err = ForceRecordFile(*j.file)) return Failed(j, err);
  j.state = JournalState::kRecordsSynced;
  return 0;
}

int RemoveJournal(ChangeJournal& j) {
  if (!StateIs(j, {JournalState::kLocked, JournalState::kRecordsSynced})) return EINVAL;
  if (j.state == JournalState::kRecordsSynced) {
    if (::unlink(j.names.undo.c_str()) != 0 && errno != ENOENT) {
      // Every record is on the disk: the change is made whatever the unlink says. The
      // journal, marked done, is removed by the next start and rolls nothing back.
      j.removal_err = errno;
      j.removal_marked = MarkCommitted(j) == 0;
    } else if (int err = ForceDirectoryOf(j.names.undo)) {
      // The name may come back after a power cut: the change is made, and the journal
      // under it still proves the records this change's, so a rollback then is exact.
      j.removal_err = err;
    }
  }
  j.state = JournalState::kCommitted;
  return 0;
}

void ReleaseChangeLock(ChangeJournal& j) {
  if (!StateIs(j, {JournalState::kLocked, JournalState::kCommitted})) return;
  EndChange(j);
}

PutBack Rollback(ChangeJournal& j) {
  PutBack result;
  switch (j.state) {
    case JournalState::kIdle:
      return result;
    case JournalState::kCommitted:
    case JournalState::kLocked:
      break;
    case JournalState::kJournalWriting:
    case JournalState::kJournalRenamed:
    case JournalState::kJournalSynced:
    case JournalState::kRecordsWriting:
    case JournalState::kRecordsSynced:
    case JournalState::kFailed:
      if (j.undo_fd < 0) break;         // nothing saved, nothing written
      if (!j.temporary.empty()) break;  // not yet renamed: no record written; the temporary goes
      result = RollBackJournal(j.undo_fd, *j.file, j.names, true);
      break;
  }
  EndChange(j);
  return result;
}
