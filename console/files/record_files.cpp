// Record files: fixed-size records read and written by number, in runs, each
// operation unguarded (the errno) and guarded (the run-time error at the caller's place).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "console/files/file_access.h"
#include "console/files/file_services.h"

RecordFile::~RecordFile() { CloseQuietly(fd); }

// ---- Unguarded --------------------------------------------------------------------

int OpenRecordFileFor(RecordFile& f, const std::string& path, int record_size, RecordAccess access) {
  CloseQuietly(f.fd);
  // Records are read and written by their place: only a regular file has them.
  FileKind found = FileKind::kNothing;
  const OpenRules rules = {.flags = access == RecordAccess::kReadWrite ? O_RDWR : O_RDONLY};
  if (int err = OpenUserFile(path, rules, f.fd, found)) return err;
  f.record_size = record_size;
  f.position = 0;
  return 0;
}

int SizeOfRecordFile(RecordFile& f, RecordFileSize& size) {
  if (f.fd < 0) return EBADF;
  struct stat st;
  if (::fstat(f.fd, &st) != 0) return errno;
  size.records = st.st_size / f.record_size;
  size.extra_bytes = st.st_size % f.record_size;
  return 0;
}

static off_t OffsetOf(const RecordFile& f, std::int64_t n) { return static_cast<off_t>(n) * f.record_size; }

int ReadRecordRun(RecordFile& f, std::int64_t first, void* records, std::int64_t count, std::int64_t& got) {
  got = 0;
  if (f.fd < 0) return EBADF;
  if (first < 0 || count < 0) return EINVAL;
  int err = 0;
  size_t done = ReadAt(f.fd, records, static_cast<size_t>(count) * f.record_size, OffsetOf(f, first), err);
  got = static_cast<std::int64_t>(done / static_cast<size_t>(f.record_size));
  return err;
}

int WriteRecordRun(RecordFile& f, std::int64_t first, const void* records, std::int64_t count, std::int64_t& written) {
  written = 0;
  if (f.fd < 0) return EBADF;
  if (first < 0 || count < 0) return EINVAL;
  int err = 0;
  size_t done = WriteAt(f.fd, records, static_cast<size_t>(count) * f.record_size, OffsetOf(f, first), err);
  written = static_cast<std::int64_t>(done / static_cast<size_t>(f.record_size));
  return err;
}

int ForceRecordFile(RecordFile& f) {
  if (f.fd < 0) return EBADF;
  // A device that cannot be forced (EINVAL) has nothing held back.
  return ForceFile(f.fd);
}

// ---- Guarded ----------------------------------------------------------------------

int TryOpenRecordFile(RecordFile& f, const std::string& path, int record_size) {
  int err = OpenRecordFileFor(f, path, record_size, RecordAccess::kReadWrite);
  return err ? ErrorNumberFromErrno(err) : 0;
}

void OpenRecordFile(RecordFile& f, const std::string& path, int record_size, const Here& where) {
  int error = TryOpenRecordFile(f, path, record_size);
  if (error) RunTimeError(error, where);
}

std::int64_t RecordCount(RecordFile& f, const Here& where) {
  RequireOpen(f.fd, where);
  RecordFileSize size;
  if (int err = SizeOfRecordFile(f, size)) RunTimeError(ErrorNumberFromErrno(err), where);
  return size.records;
}

void SeekRecord(RecordFile& f, std::int64_t n, const Here& where) {
  RequireOpen(f.fd, where);
  f.position = n;
}

void ReadRecord(RecordFile& f, void* record, const Here& where) {
  if (ReadRecordBlock(f, record, 1, where) != 1) RunTimeError(kErrorShortRead, where);
}

std::int64_t ReadRecordBlock(RecordFile& f, void* records, std::int64_t count, const Here& where) {
  RequireOpen(f.fd, where);
  if (f.position < 0) RunTimeError(kErrorShortRead, where);
  std::int64_t got = 0;
  if (int err = ReadRecordRun(f, f.position, records, count, got)) RunTimeError(ErrorNumberFromErrno(err), where);
  f.position += got;
  return got;
}

// A disk that takes only the first part of a record must not leave a record that is
// half new and half old: what the place held is put back (those bytes need no new
// room), and a file that grew is cut back to its old end.
static void PutBackRecordPlace(int fd, const std::string& old, size_t had, off_t offset, off_t old_end) {
  int ignored = 0;
  WriteAt(fd, old.data(), had, offset, ignored);
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size > old_end) (void)!::ftruncate(fd, old_end);
}

void WriteRecord(RecordFile& f, const void* record, const Here& where) {
  RequireOpen(f.fd, where);
  if (f.position < 0) RunTimeError(kErrorShortWrite, where);
  const off_t offset = OffsetOf(f, f.position);
  std::string old(static_cast<size_t>(f.record_size), '\0');
  struct stat st;
  int read_err = ::fstat(f.fd, &st) != 0 ? errno : 0;
  const size_t had = read_err ? 0 : ReadAt(f.fd, old.data(), old.size(), offset, read_err);
  std::int64_t written = 0;
  if (int err = WriteRecordRun(f, f.position, record, 1, written)) {
    if (!read_err) PutBackRecordPlace(f.fd, old, had, offset, st.st_size);
    RunTimeError(ErrorNumberFromErrno(err), where);  // a disk that is full gives 101
  }
  // The record is on the disk before anyone is shown it as stored.
  if (int err = ForceRecordFile(f)) RunTimeError(ErrorNumberFromErrno(err), where);
  ++f.position;
}

void CloseRecordFile(RecordFile& f, const Here& where) {
  RequireOpen(f.fd, where);
  CloseQuietly(f.fd);
}

// ---- Locks --------------------------------------------------------------------------

namespace {

// The locks lie far past any data, so the locks a DOS program may take on its records
// never meet them: the change lock's byte, then a byte for each kind of in-use user.
// Offsets of 64 bits are what make that room, on 32-bit systems too.
static_assert(sizeof(off_t) >= 8, "record files need 64-bit offsets: build with _FILE_OFFSET_BITS=64");
constexpr off_t kLockBase = off_t{1} << 62;
constexpr off_t kChangeLockByte = kLockBase;
constexpr off_t kInUseFirstByte = kLockBase + 1;

// Where the system has no open file description locks, these are classic POSIX locks
// on the same bytes (FreeBSD, macOS: file_access.h). Those belong to the process, not
// to the opening: two openings of one process never keep each other out, and closing
// any descriptor of the file, another opening's too, lets go of every lock the process
// holds on it. The programs are single-threaded and work on trivia.dat through one
// opening at a time, which keeps them sound under one rule: no second descriptor of
// the file is closed while a lock is held (a check of the file by name goes through
// stat, never open and close).

bool g_locks_went_unkept = false;

struct flock LockRequest(short type, off_t start, off_t length) {
  struct flock request = {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = start;
  request.l_len = length;
  return request;
}

// 0, EWOULDBLOCK for a lock another opening holds (kNoWait), or the errno.
int SetLock(int fd, const struct flock& request, LockWait wait) {
  int err = 0;
  do {
    struct flock asked = request;
    err = ::fcntl(fd, wait == LockWait::kWait ? kSetLockWaitingCommand : kSetLockCommand, &asked) == 0 ? 0 : errno;
  } while (err == EINTR);
  if (err == EAGAIN || err == EACCES) return EWOULDBLOCK;
  // No locks kept here (ENOTSUP: macOS's word for EOPNOTSUPP).
  if (err == ENOLCK || err == EINVAL || err == EOPNOTSUPP || err == ENOTSUP) {
    g_locks_went_unkept = true;
    return 0;
  }
  return err;
}

// Who shares the in-use bytes, as seen from this opening: each byte asked in turn, as
// one lock found tells only of itself.
InUseHolders InUseHoldersOf(int fd) {
  InUseHolders holders;
  for (int kind = 0; kind < kInUseKinds; ++kind) {
    struct flock probe = LockRequest(F_WRLCK, kInUseFirstByte + kind, 1);
    if (::fcntl(fd, kGetLockCommand, &probe) == 0 && probe.l_type != F_UNLCK) holders.kinds |= 1u << kind;
  }
  return holders;
}

}  // namespace

bool LocksWentUnkept() { return g_locks_went_unkept; }

int ShareRecordFile(RecordFile& f, int kind, LockWait wait) {
  if (f.fd < 0) return EBADF;
  if (kind < 0 || kind >= kInUseKinds) return EINVAL;
  return SetLock(f.fd, LockRequest(F_RDLCK, kInUseFirstByte + kind, 1), wait);
}

int TakeRecordFileAlone(RecordFile& f, InUseHolders& holders) {
  holders = InUseHolders{};
  if (f.fd < 0) return EBADF;
  // A holder that lets go between the refusal and the look is tried again, a few times.
  for (int tries = 0; tries < 3; ++tries) {
    const int err = SetLock(f.fd, LockRequest(F_WRLCK, kInUseFirstByte, kInUseKinds), LockWait::kNoWait);
    if (err != EWOULDBLOCK) return err;
    holders = InUseHoldersOf(f.fd);
    if (holders.kinds) return EWOULDBLOCK;
  }
  return EWOULDBLOCK;
}

int LockRecordChanges(RecordFile& f, LockWait wait) {
  if (f.fd < 0) return EBADF;
  return SetLock(f.fd, LockRequest(F_WRLCK, kChangeLockByte, 1), wait);
}

void UnlockRecordChanges(RecordFile& f) {
  if (f.fd < 0) return;
  struct flock request = LockRequest(F_UNLCK, kChangeLockByte, 1);
  (void)::fcntl(f.fd, kSetLockCommand, &request);
}
