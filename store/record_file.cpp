// Record files: fixed-size records read and written by number, in runs, each
// operation unguarded (the errno) and guarded (the run-time error at the caller's place).

#include "store/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>

#include "console/files/file_access.h"
#include "console/files/file_opening.h"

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

void RequireOpenRecords(const RecordFile& f, const Here& where) { RequireOpen(f.fd, where); }

void CloseRecordFile(RecordFile& f, const Here& where) {
  RequireOpen(f.fd, where);
  CloseQuietly(f.fd);
}

// ---- Locks --------------------------------------------------------------------------

namespace {

// The locks lie far past any data, so the locks a DOS program may take on its records
// never meet them: the change lock's byte, then a range of slots for each kind of
// in-use user, then one for the readers that may not write the file. Offsets of 64
// bits are what make that room, on 32-bit systems too.
//
// Every lock the programs take where they may write the file is a write lock: a read
// lock there is no wdkedit's, and any account that can read the file can take one. A
// probe for a read lock meets write locks only, so the programs' holders are told
// apart from such a lock by it, and no read lock of another account makes them wait
// for ever or blames a wdkedit that does not run. An opening that shares the in-use
// lock takes one slot of its kind's range alone, chosen at random (another slot where
// another opening has that one); an import's writes take the whole range alone.
static_assert(sizeof(off_t) >= 8, "record files need 64-bit offsets: build with _FILE_OFFSET_BITS=64");
constexpr off_t kLockBase = off_t{1} << 62;
constexpr off_t kChangeLockByte = kLockBase;
constexpr off_t kInUseFirstByte = kLockBase + 1;
constexpr off_t kSlotsPerKind = off_t{1} << 16;
constexpr off_t kReadersFirstByte = kInUseFirstByte + kInUseKinds * kSlotsPerKind;
constexpr off_t kInUseBytes = (kInUseKinds + 1) * kSlotsPerKind;
constexpr int kSlotTries = 16;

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

// 0, EWOULDBLOCK for a lock another opening holds, or the errno. Never waits.
int SetLock(int fd, const struct flock& request) {
  int err = 0;
  do {
    struct flock asked = request;
    err = ::fcntl(fd, kSetLockCommand, &asked) == 0 ? 0 : errno;
  } while (err == EINTR);
  if (err == EAGAIN || err == EACCES) return EWOULDBLOCK;
  // No locks kept here (ENOTSUP: macOS's word for EOPNOTSUPP).
  if (err == ENOLCK || err == EINVAL || err == EOPNOTSUPP || err == ENOTSUP) {
    g_locks_went_unkept = true;
    return 0;
  }
  return err;
}

// Whether another opening holds a lock of the bytes that keeps out one of `type`: a
// write lock for F_RDLCK, any lock for F_WRLCK.
bool HeldAgainst(int fd, short type, off_t start, off_t length) {
  struct flock probe = LockRequest(type, start, length);
  return ::fcntl(fd, kGetLockCommand, &probe) == 0 && probe.l_type != F_UNLCK;
}

bool OpenForWriting(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

// A slot of a kind's range, a different one each time asked.
off_t NextSlot() {
  static std::uint64_t state = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                               static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return static_cast<off_t>((state >> 33) % static_cast<std::uint64_t>(kSlotsPerKind));
}

// Who holds the in-use range, as seen from this opening: the programs' write locks,
// kind by kind, and whether a read lock is there too.
InUseHolders InUseHoldersOf(int fd) {
  InUseHolders holders;
  for (int kind = 0; kind < kInUseKinds; ++kind)
    if (HeldAgainst(fd, F_RDLCK, kInUseFirstByte + kind * kSlotsPerKind, kSlotsPerKind)) holders.kinds |= 1u << kind;
  holders.readers = HeldAgainst(fd, F_WRLCK, kInUseFirstByte, kInUseBytes) &&
                    (holders.kinds == 0 || HeldAgainst(fd, F_WRLCK, kReadersFirstByte, kSlotsPerKind));
  return holders;
}

}  // namespace

bool LocksWentUnkept() { return g_locks_went_unkept; }

int ShareRecordFile(RecordFile& f, int kind) {
  if (f.fd < 0) return EBADF;
  if (kind < 0 || kind >= kInUseKinds) return EINVAL;
  // An opening that may not write takes the readers' read lock: the file cannot be
  // changed through it, and no write lock is to be had on it.
  if (!OpenForWriting(f.fd)) return SetLock(f.fd, LockRequest(F_RDLCK, kReadersFirstByte + NextSlot(), 1));
  const off_t first = kInUseFirstByte + kind * kSlotsPerKind;
  for (int tries = 0; tries < kSlotTries; ++tries) {
    const int err = SetLock(f.fd, LockRequest(F_WRLCK, first + NextSlot(), 1));
    if (err != EWOULDBLOCK) return err;
    // A write lock over the readers' range is an import's, holding the whole range
    // for its writes: to be waited for. Else the slot is another opening's, or under
    // a read lock: another one is tried.
    if (HeldAgainst(f.fd, F_RDLCK, kReadersFirstByte, kSlotsPerKind)) return EWOULDBLOCK;
  }
  // Only read locks in the way, which no wdkedit that may write takes: another
  // account's. No import can take the range alone past them either, so the file is
  // read on unshared.
  return 0;
}

int TakeRecordFileAlone(RecordFile& f, InUseHolders& holders) {
  holders = InUseHolders{};
  if (f.fd < 0) return EBADF;
  // The range with this opening's own slot in it: its share becomes the whole.
  // A holder that lets go between the refusal and the look is tried again, a few times.
  for (int tries = 0; tries < 3; ++tries) {
    const int err = SetLock(f.fd, LockRequest(F_WRLCK, kInUseFirstByte, kInUseBytes));
    if (err != EWOULDBLOCK) return err;
    holders = InUseHoldersOf(f.fd);
    if (holders.kinds || holders.readers) return EWOULDBLOCK;
  }
  return EWOULDBLOCK;
}

int LockRecordChanges(RecordFile& f) {
  if (f.fd < 0) return EBADF;
  const int err = SetLock(f.fd, LockRequest(F_WRLCK, kChangeLockByte, 1));
  // Only a read lock in the way: no wdkedit's, and no wait ends it.
  if (err == EWOULDBLOCK && !HeldAgainst(f.fd, F_RDLCK, kChangeLockByte, 1)) return kForeignLock;
  return err;
}

void UnlockRecordChanges(RecordFile& f) {
  if (f.fd < 0) return;
  struct flock request = LockRequest(F_UNLCK, kChangeLockByte, 1);
  (void)::fcntl(f.fd, kSetLockCommand, &request);
}
