// File services: the presence test, record files and text files, each failure a
// run-time error at the caller's place.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "console/file_services.h"

// A path holding a NUL byte cannot be handed to the system unchanged: it names nothing.
static bool ValidPath(const Text& path) { return !path.empty() && path.find('\0') == Text::npos; }

[[noreturn]] static void FailWithErrno(const Here& where) { RunTimeError(ErrorNumberFromErrno(errno), where); }

static void CloseQuietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A file that no one may write is read-only, as on the PC: root, whom the system
// would let write it, is refused too.
static bool ReadOnlyFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// ---- Presence -------------------------------------------------------------------

bool FilePresent(const Text& path) {
  struct stat st;
  if (!ValidPath(path) || ::stat(path.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode);
}

// ---- Record files -----------------------------------------------------------------

RecordFile::~RecordFile() { CloseQuietly(fd); }

int TryOpenRecordFile(RecordFile& f, const Text& path, int record_size) {
  CloseQuietly(f.fd);
  if (!ValidPath(path)) return kErrorFileNotFound;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return ErrorNumberFromErrno(errno);
  struct stat st;
  if (::fstat(fd, &st) == 0 && (S_ISDIR(st.st_mode) || ReadOnlyFile(st))) {
    ::close(fd);
    return kErrorAccessDenied;
  }
  f.fd = fd;
  f.record_size = record_size;
  f.position = 0;
  return 0;
}

void OpenRecordFile(RecordFile& f, const Text& path, int record_size, const Here& where) {
  int error = TryOpenRecordFile(f, path, record_size);
  if (error) RunTimeError(error, where);
}

static void RequireOpen(int fd, const Here& where) {
  if (fd < 0) RunTimeError(kErrorFileNotOpen, where);
}

std::int64_t RecordCount(RecordFile& f, const Here& where) {
  RequireOpen(f.fd, where);
  struct stat st;
  if (::fstat(f.fd, &st) != 0) FailWithErrno(where);
  return st.st_size / f.record_size;
}

void SeekRecord(RecordFile& f, std::int64_t n, const Here& where) {
  RequireOpen(f.fd, where);
  f.position = n;
}

// Reads as much of `size` bytes at `offset` as the file holds; -1 with errno on failure.
static long ReadFully(int fd, char* buffer, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

void ReadRecord(RecordFile& f, void* record, const Here& where) {
  if (ReadRecordBlock(f, record, 1, where) != 1) RunTimeError(kErrorShortRead, where);
}

std::int64_t ReadRecordBlock(RecordFile& f, void* records, std::int64_t count, const Here& where) {
  RequireOpen(f.fd, where);
  if (f.position < 0) RunTimeError(kErrorShortRead, where);
  size_t size = static_cast<size_t>(count) * f.record_size;
  long got = ReadFully(f.fd, static_cast<char*>(records), size, static_cast<off_t>(f.position) * f.record_size);
  if (got < 0) FailWithErrno(where);
  std::int64_t whole = got / f.record_size;
  f.position += whole;
  return whole;
}

// A disk that takes only the first part of a record must not leave a record that is
// half new and half old: what the place held is put back (those bytes need no new
// room), and a file that had grown into the record is cut back to its old end.
static void UndoPartialWrite(int fd, const std::string& old, long had, size_t done, off_t offset) {
  size_t restore = std::min(done, static_cast<size_t>(std::max(had, 0L)));
  size_t put = 0;
  while (put < restore) {
    ssize_t n = ::pwrite(fd, old.data() + put, restore - put, offset + static_cast<off_t>(put));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    put += static_cast<size_t>(n);
  }
  if (had >= 0 && done > static_cast<size_t>(had)) (void)!::ftruncate(fd, offset + had);
}

void WriteRecord(RecordFile& f, const void* record, const Here& where) {
  RequireOpen(f.fd, where);
  if (f.position < 0) RunTimeError(kErrorShortWrite, where);
  const char* bytes = static_cast<const char*>(record);
  size_t size = static_cast<size_t>(f.record_size);
  off_t offset = static_cast<off_t>(f.position) * f.record_size;
  std::string old(size, '\0');
  long had = ReadFully(f.fd, old.data(), size, offset);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(f.fd, bytes + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : ENOSPC;  // a write that takes nothing: the medium is full
      if (done > 0) UndoPartialWrite(f.fd, old, had, done, offset);
      RunTimeError(ErrorNumberFromErrno(err), where);  // a disk that is full gives 101
    }
    done += static_cast<size_t>(n);
  }
  // The record is on the disk before anyone is shown it as stored.
  if (::fsync(f.fd) != 0 && errno != EINVAL) FailWithErrno(where);
  ++f.position;
}

void CloseRecordFile(RecordFile& f, const Here& where) {
  RequireOpen(f.fd, where);
  CloseQuietly(f.fd);
}

// ---- Text files -------------------------------------------------------------------

TextFile::~TextFile() { CloseQuietly(fd); }

static void OpenText(TextFile& f, const Text& path, int flags, const Here& where) {
  CloseQuietly(f.fd);
  f.used = 0;
  f.append_from = -1;
  if (!ValidPath(path)) RunTimeError(kErrorFileNotFound, where);
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) FailWithErrno(where);
  f.fd = fd;
}

// The last 128 bytes are searched for Ctrl-Z; the file is cut at the first one so
// that what is appended takes its place. The search and the cut report nothing.
static void CutAtEndOfFileMark(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return;
  off_t start = std::max<off_t>(0, st.st_size - 128);
  char tail[128];
  long got = ReadFully(fd, tail, static_cast<size_t>(st.st_size - start), start);
  for (long i = 0; i < got; ++i) {
    if (tail[i] == 0x1A) {
      if (::ftruncate(fd, start + i) != 0) return;
      break;
    }
  }
}

void OpenTextForAppend(TextFile& f, const Text& path, const Here& where) {
  OpenText(f, path, O_RDWR, where);
  struct stat st;
  if (::fstat(f.fd, &st) == 0 && ReadOnlyFile(st)) {
    CloseQuietly(f.fd);
    RunTimeError(kErrorAccessDenied, where);  // before the cut: the file stays as it is
  }
  CutAtEndOfFileMark(f.fd);
  off_t end = ::lseek(f.fd, 0, SEEK_END);
  if (end >= 0) f.append_from = end;
}

// Emptying happens at the opening, so a read-only file is refused before it; a file
// the opening makes is new and is not refused, whatever the umask gives it.
void CreateTextFile(TextFile& f, const Text& path, const Here& where) {
  struct stat st;
  if (ValidPath(path) && ::stat(path.c_str(), &st) == 0 && ReadOnlyFile(st)) {
    CloseQuietly(f.fd);
    RunTimeError(kErrorAccessDenied, where);
  }
  OpenText(f, path, O_WRONLY | O_CREAT | O_TRUNC, where);
}

static void Flush(TextFile& f, const Here& where) {
  int done = 0;
  while (done < f.used) {
    ssize_t n = ::write(f.fd, f.buffer + done, static_cast<size_t>(f.used - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : ENOSPC;  // a write that takes nothing: the medium is full
      // Lines that reach the disk only in part would leave a cut line at the end of a
      // list another program reads: the file goes back to where the append began.
      if (f.append_from >= 0) (void)!::ftruncate(f.fd, static_cast<off_t>(f.append_from));
      RunTimeError(ErrorNumberFromErrno(err), where);  // a disk that is full gives 101
    }
    done += static_cast<int>(n);
  }
  f.used = 0;
}

static void Put(TextFile& f, const char* bytes, size_t n, const Here& where) {
  for (size_t i = 0; i < n; ++i) {
    if (f.used == static_cast<int>(sizeof f.buffer)) Flush(f, where);
    f.buffer[f.used++] = bytes[i];
  }
}

void WriteTextLine(TextFile& f, const Text& text, const Here& where) {
  RequireOpen(f.fd, where);
  Put(f, text.data(), text.size(), where);
  Put(f, "\r\n", 2, where);
}

void CloseTextFile(TextFile& f, const Here& where) {
  RequireOpen(f.fd, where);
  Flush(f, where);
  struct stat st;
  if (::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(f.fd) != 0) FailWithErrno(where);
  CloseQuietly(f.fd);
}
