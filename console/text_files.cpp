// Text files: lines ended by CR LF through a 128-byte buffer, appended after the
// end-of-file mark or written to a file made anew, each failure a run-time error.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/file_access.h"
#include "console/file_services.h"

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
