// Changes of records in place, all or nothing across a crash: the undo file (its
// layout, its checksum), the order of writes and forcings, and the put-back of an
// undo file that a change left behind.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "console/files/file_access.h"
#include "console/files/file_services.h"

namespace {

// ---- The undo file's layout ---------------------------------------------------------
//
// A header of 64 bytes, then runs of old records, each its first record number and
// its count (8 bytes each, little-endian) and the records' bytes.
//   0  24  the magic: a line that says what the file is, and Ctrl-Z, so that DOS's
//          type and a listing's first look show it
//  24   4  state: 0 while it is written, 1 once it is complete (sealed)
//  28   4  record size
//  32   8  runs
//  40   8  bytes after the header
//  48   8  checksum of bytes 0 to 47 and of every byte after the header
//  56   8  nothing (zero)

constexpr char kMagic[24] = "wdkedit undo file\r\n\x1a";
constexpr size_t kHeaderSize = 64;
constexpr size_t kRunHeaderSize = 16;
constexpr std::uint32_t kBeingWritten = 0, kSealed = 1;
// A run of records this small goes to the undo file with its head in one write.
constexpr size_t kSmallRun = 4096;
// The largest block of records a put-back moves at a time.
constexpr size_t kPutBackBlockBytes = 1 << 20;

void PutLittleEndian(unsigned char* at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t GetLittleEndian(const unsigned char* at, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

// ---- The checksum -----------------------------------------------------------------
//
// Eight lanes, each taking every eighth 8-byte word: the lane is the word's exclusive
// or with it, times an odd factor. Each step is a bijection of the lane, so any change
// of a word changes its lane's value; the lanes are folded together at the end. That
// tells a torn or cut-short undo file from a whole one at about the speed of a copy.

constexpr std::uint64_t kLaneFactor = 0x9E3779B97F4A7C15ull;
constexpr size_t kStripe = sizeof(StreamChecksum::pending);

std::uint64_t Rotate(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

void TakeStripe(StreamChecksum& c, const unsigned char* stripe) {
  for (int i = 0; i < 8; ++i) {
    std::uint64_t word;
    std::memcpy(&word, stripe + 8 * i, sizeof word);
    c.lanes[i] = (c.lanes[i] ^ word) * kLaneFactor;
  }
}

}  // namespace

void ChecksumAdd(StreamChecksum& c, const void* data, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  c.total += size;
  if (c.pending_size > 0) {
    const size_t take = std::min(size, kStripe - c.pending_size);
    std::memcpy(c.pending + c.pending_size, bytes, take);
    c.pending_size += take;
    bytes += take;
    size -= take;
    if (c.pending_size < kStripe) return;
    TakeStripe(c, c.pending);
    c.pending_size = 0;
  }
  for (; size >= kStripe; bytes += kStripe, size -= kStripe) TakeStripe(c, bytes);
  std::memcpy(c.pending, bytes, size);
  c.pending_size = size;
}

std::uint64_t ChecksumValue(const StreamChecksum& c) {
  StreamChecksum last = c;
  unsigned char stripe[kStripe] = {};
  std::memcpy(stripe, last.pending, last.pending_size);
  TakeStripe(last, stripe);
  std::uint64_t value = (last.total + 1) * kLaneFactor;
  for (std::uint64_t lane : last.lanes) value = Rotate(value ^ lane, 27) * kLaneFactor;
  return value ^ (value >> 31);
}

namespace {

// ---- Header ---------------------------------------------------------------------

struct UndoHeader {
  std::uint32_t state = kBeingWritten;
  std::uint32_t record_size = 0;
  std::uint64_t runs = 0;
  std::uint64_t body_bytes = 0;
  std::uint64_t checksum = 0;
};

// The header's first 48 bytes, which the checksum covers.
void EncodeHeaderStart(const UndoHeader& h, unsigned char* out) {
  std::memset(out, 0, kHeaderSize);
  std::memcpy(out, kMagic, sizeof kMagic);
  PutLittleEndian(out + 24, h.state, 4);
  PutLittleEndian(out + 28, h.record_size, 4);
  PutLittleEndian(out + 32, h.runs, 8);
  PutLittleEndian(out + 40, h.body_bytes, 8);
}

std::uint64_t WholeChecksum(const unsigned char* header, const StreamChecksum& body) {
  StreamChecksum c;
  ChecksumAdd(c, header, 48);
  ChecksumAdd(c, &body.total, sizeof body.total);
  std::uint64_t body_value = ChecksumValue(body);
  ChecksumAdd(c, &body_value, sizeof body_value);
  return ChecksumValue(c);
}

int WriteHeader(int fd, const UndoHeader& h, const StreamChecksum& body) {
  unsigned char bytes[kHeaderSize];
  EncodeHeaderStart(h, bytes);
  if (h.state == kSealed) PutLittleEndian(bytes + 48, WholeChecksum(bytes, body), 8);
  int err = 0;
  WriteAt(fd, bytes, sizeof bytes, 0, err);
  return err;
}

// Removes the undo file for good. One that cannot be removed is emptied, which makes
// it a file cut short: harmless at the next start.
int RemoveUndoFile(const Text& undo_path, int undo_fd) {
  if (::unlink(undo_path.c_str()) != 0 && errno != ENOENT) {
    const int err = errno;
    if (undo_fd < 0 || ::ftruncate(undo_fd, 0) != 0 || ForceFile(undo_fd) != 0) return err;
  }
  return ForceDirectoryOf(undo_path);
}

// ---- Reading an undo file back -------------------------------------------------------

// What the undo file open as `fd` is, judged from its header and size, its checksum
// checked over the whole file.
PutBack::Outcome JudgeUndoFile(int fd, int record_size, UndoHeader& h, int& err) {
  err = 0;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    err = errno;
    return PutBack::Outcome::kFailed;
  }
  unsigned char bytes[kHeaderSize] = {};
  const size_t got = ReadAt(fd, bytes, sizeof bytes, 0, err);
  if (err) return PutBack::Outcome::kFailed;
  // Cut before its magic was whole: an empty file, or a start of the magic.
  if (got < sizeof kMagic) return std::memcmp(bytes, kMagic, got) == 0 ? PutBack::Outcome::kCutShort : PutBack::Outcome::kNotOurs;
  if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return PutBack::Outcome::kNotOurs;
  if (got < kHeaderSize) return PutBack::Outcome::kCutShort;
  h.state = static_cast<std::uint32_t>(GetLittleEndian(bytes + 24, 4));
  h.record_size = static_cast<std::uint32_t>(GetLittleEndian(bytes + 28, 4));
  h.runs = GetLittleEndian(bytes + 32, 8);
  h.body_bytes = GetLittleEndian(bytes + 40, 8);
  h.checksum = GetLittleEndian(bytes + 48, 8);
  if (h.state != kSealed) return PutBack::Outcome::kCutShort;
  if (h.record_size != static_cast<std::uint32_t>(record_size)) {
    err = EINVAL;
    return PutBack::Outcome::kNotOurs;  // an undo file of records of another size
  }
  if (static_cast<std::uint64_t>(st.st_size) != kHeaderSize + h.body_bytes) return PutBack::Outcome::kCutShort;
  StreamChecksum body;
  std::vector<unsigned char> block(kPutBackBlockBytes);
  for (std::uint64_t done = 0; done < h.body_bytes;) {
    const size_t want = static_cast<size_t>(std::min<std::uint64_t>(block.size(), h.body_bytes - done));
    if (ReadAt(fd, block.data(), want, static_cast<off_t>(kHeaderSize + done), err) != want)
      return err ? PutBack::Outcome::kFailed : PutBack::Outcome::kCutShort;
    ChecksumAdd(body, block.data(), want);
    done += want;
  }
  return WholeChecksum(bytes, body) == h.checksum ? PutBack::Outcome::kPutBack : PutBack::Outcome::kCutShort;
}

// Writes back the bytes of the records from `first` on that now differ from the old
// ones in `old`, from the first differing byte to the last: what the change never
// reached needs no write, nor room on the disk, nor a file-size limit it went past.
int PutBackBlock(RecordFile& file, std::int64_t first, std::int64_t count, const unsigned char* old,
                 std::vector<unsigned char>& now, std::int64_t& put_back) {
  const size_t size = static_cast<size_t>(file.record_size);
  std::int64_t there = 0;
  if (int err = ReadRecordRun(file, first, now.data(), count, there)) return err;
  for (std::int64_t i = 0; i < there; ++i) {
    const unsigned char* was = old + i * size;
    const unsigned char* is = now.data() + i * size;
    size_t from = 0, to = size;
    while (from < size && was[from] == is[from]) ++from;
    if (from == size) continue;
    while (was[to - 1] == is[to - 1]) --to;
    int err = 0;
    const off_t at = static_cast<off_t>((first + i) * file.record_size) + static_cast<off_t>(from);
    WriteAt(file.fd, was + from, to - from, at, err);
    if (err) return err;
    ++put_back;
  }
  return 0;  // records past the end of the file (cut by someone since) stay gone
}

// Puts back every run of the sealed undo file `fd` and forces the file to the disk.
int PutBackRuns(int fd, RecordFile& file, const UndoHeader& h, std::int64_t& put_back) {
  put_back = 0;
  const size_t size = static_cast<size_t>(file.record_size);
  const std::int64_t block_records = static_cast<std::int64_t>(std::max<size_t>(1, kPutBackBlockBytes / size));
  std::vector<unsigned char> old(static_cast<size_t>(block_records) * size), now(old.size());
  std::uint64_t at = kHeaderSize;
  int err = 0;
  for (std::uint64_t run = 0; run < h.runs; ++run) {
    unsigned char head[kRunHeaderSize];
    if (ReadAt(fd, head, sizeof head, static_cast<off_t>(at), err) != sizeof head) return err ? err : EIO;
    at += sizeof head;
    const std::int64_t first = static_cast<std::int64_t>(GetLittleEndian(head, 8));
    const std::int64_t count = static_cast<std::int64_t>(GetLittleEndian(head + 8, 8));
    if (first < 0 || count < 0) return EIO;
    for (std::int64_t done = 0; done < count; done += block_records) {
      const std::int64_t n = std::min(block_records, count - done);
      const size_t bytes = static_cast<size_t>(n) * size;
      if (ReadAt(fd, old.data(), bytes, static_cast<off_t>(at), err) != bytes) return err ? err : EIO;
      at += bytes;
      if ((err = PutBackBlock(file, first + done, n, old.data(), now, put_back))) return err;
    }
  }
  return ForceRecordFile(file);
}

// The whole put-back of the undo file open as `fd`, once the change lock is held.
PutBack PutBackUndoFile(int fd, RecordFile& file, const Text& undo_path) {
  PutBack result;
  UndoHeader h;
  result.outcome = JudgeUndoFile(fd, file.record_size, h, result.err);
  if (result.outcome == PutBack::Outcome::kPutBack) {
    result.err = PutBackRuns(fd, file, h, result.records);
    if (result.err) result.outcome = PutBack::Outcome::kFailed;
  }
  if (result.outcome == PutBack::Outcome::kPutBack || result.outcome == PutBack::Outcome::kCutShort) {
    if (int err = RemoveUndoFile(undo_path, fd)) {
      result.outcome = PutBack::Outcome::kFailed;
      result.err = err;
    }
  }
  return result;
}

// A leftover at `undo_path` put back into `file`, the change lock held. Only a plain
// file can be an undo file (a change makes it so): a directory, a link, a FIFO or a
// device of that name is someone else's, and is neither opened for long nor waited on.
PutBack PutBackIfThere(RecordFile& file, const Text& undo_path) {
  PutBack result;
  struct stat st;
  if (::lstat(undo_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    result.outcome = PutBack::Outcome::kNotOurs;
    return result;
  }
  int fd = ::open(undo_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) {
      result.outcome = PutBack::Outcome::kNotOurs;  // a symbolic link, put there since
    } else if (errno != ENOENT) {
      result.outcome = PutBack::Outcome::kFailed;
      result.err = errno;
    }
    return result;
  }
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode))
    result.outcome = PutBack::Outcome::kNotOurs;  // likewise
  else
    result = PutBackUndoFile(fd, file, undo_path);
  ::close(fd);
  return result;
}

void EndChange(RecordChange& change) {
  CloseQuietly(change.undo_fd);
  if (change.file) UnlockRecordChanges(*change.file);
  if (change.begun) LetSignalsIn(change.held);
  change.begun = false;
}

}  // namespace

// ---- A change -----------------------------------------------------------------------

int BeginRecordChange(RecordChange& change, RecordFile& file, const Text& undo_path, PutBack& leftover) {
  change = RecordChange{};
  change.file = &file;
  change.undo_path = undo_path;
  change.held = HoldSignals();
  change.begun = true;
  if (int err = LockRecordChanges(file)) {
    EndChange(change);
    return err;
  }
  leftover = PutBackIfThere(file, undo_path);
  if (leftover.outcome == PutBack::Outcome::kFailed || leftover.outcome == PutBack::Outcome::kNotOurs) {
    EndChange(change);
    return leftover.err ? leftover.err : EEXIST;
  }
  return 0;
}

int SaveOldRecords(RecordChange& change, std::int64_t first, std::int64_t count, const void* old_records) {
  if (change.sealed || !change.file) return EINVAL;
  if (change.undo_fd < 0) {
    change.undo_fd = ::open(change.undo_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (change.undo_fd < 0) return errno;
    UndoHeader h;
    h.record_size = static_cast<std::uint32_t>(change.file->record_size);
    if (int err = WriteHeader(change.undo_fd, h, change.checksum)) return err;
  }
  unsigned char head[kRunHeaderSize];
  PutLittleEndian(head, static_cast<std::uint64_t>(first), 8);
  PutLittleEndian(head + 8, static_cast<std::uint64_t>(count), 8);
  const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(change.file->record_size);
  const off_t at = static_cast<off_t>(kHeaderSize + change.body_bytes);
  int err = 0;
  if (bytes <= kSmallRun) {  // one write for the run's head and its few records
    unsigned char run[kRunHeaderSize + kSmallRun];
    std::memcpy(run, head, sizeof head);
    std::memcpy(run + sizeof head, old_records, bytes);
    WriteAt(change.undo_fd, run, sizeof head + bytes, at, err);
  } else {
    WriteAt(change.undo_fd, head, sizeof head, at, err);
    if (!err) WriteAt(change.undo_fd, old_records, bytes, at + static_cast<off_t>(sizeof head), err);
  }
  if (err) return err;
  ChecksumAdd(change.checksum, head, sizeof head);
  ChecksumAdd(change.checksum, old_records, bytes);
  change.body_bytes += sizeof head + bytes;
  ++change.runs;
  return 0;
}

int SealUndoFile(RecordChange& change) {
  if (change.undo_fd < 0) return EINVAL;
  UndoHeader h;
  h.state = kSealed;
  h.record_size = static_cast<std::uint32_t>(change.file->record_size);
  h.runs = change.runs;
  h.body_bytes = change.body_bytes;
  if (int err = WriteHeader(change.undo_fd, h, change.checksum)) return err;
  if (int err = ForceFile(change.undo_fd)) return err;
  if (int err = ForceDirectoryOf(change.undo_path)) return err;
  change.sealed = true;
  return 0;
}

int FinishRecordChange(RecordChange& change) {
  if (change.undo_fd >= 0) {
    // Records that may not be on the disk keep their undo file, and the change open.
    if (int err = ForceRecordFile(*change.file)) return err;
    if (int err = RemoveUndoFile(change.undo_path, change.undo_fd)) return err;
  }
  EndChange(change);
  return 0;
}

PutBack UndoRecordChange(RecordChange& change) {
  PutBack result;
  if (change.undo_fd >= 0 && !change.sealed) {
    // The file is not touched before the seal: the undo file only goes.
    result.outcome = PutBack::Outcome::kPutBack;
    if (int err = RemoveUndoFile(change.undo_path, change.undo_fd)) {
      result.outcome = PutBack::Outcome::kFailed;
      result.err = err;
    }
  } else if (change.undo_fd >= 0) {
    result = PutBackUndoFile(change.undo_fd, *change.file, change.undo_path);
  } else {
    result.outcome = PutBack::Outcome::kPutBack;  // nothing was saved, so nothing written
  }
  EndChange(change);
  return result;
}

PutBack PutBackLeftover(const Text& path, int record_size, const Text& undo_path) {
  PutBack result;
  struct stat st;
  if (!ValidPath(undo_path) || ::lstat(undo_path.c_str(), &st) != 0) return result;
  RecordFile file;
  if (int err = OpenRecordFileFor(file, path, record_size, RecordAccess::kReadWrite)) {
    result.outcome = PutBack::Outcome::kFailed;
    result.err = err;
    return result;
  }
  const HeldSignals held = HoldSignals();
  if (int err = LockRecordChanges(file)) {
    result.outcome = PutBack::Outcome::kFailed;
    result.err = err;
  } else {
    result = PutBackIfThere(file, undo_path);  // gone meanwhile: a change that was running finished
  }
  LetSignalsIn(held);
  return result;
}
