// The presence test, and the checks and system calls the file services share.

#include "console/file_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "console/file_services.h"

// Screens paths, reads and closes descriptors, and turns failures into run-time errors; a path
// with an embedded NUL is refused because c_str() would end there and name another file.
bool ValidPath(const Text& path) { return !path.empty() && path.find('\0') == Text::npos; }

// Goes by mode bits alone, so 0444 is read-only for root too.
bool ReadOnlyFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// The -1 makes a second call do nothing and RequireOpen refuse the descriptor.
void CloseQuietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

long ReadFully(int fd, char* buffer, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // End of file: with 60 of 100 bytes left, the result is 60, not -1.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

// Call before anything else can change errno.
void FailWithErrno(const Here& where) { RunTimeError(ErrorNumberFromErrno(errno), where); }

void RequireOpen(int fd, const Here& where) {
  if (fd < 0) RunTimeError(kErrorFileNotOpen, where);
}

// ---- Presence -------------------------------------------------------------------

bool FilePresent(const Text& path) {
  struct stat st;
  // stat follows links, so a dangling link counts as absent.
  if (!ValidPath(path) || ::stat(path.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode);
}

