// Record files: fixed-size records read and written by number, each failure a
// run-time error at the caller's place.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "console/file_access.h"
#include "console/file_services.h"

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
