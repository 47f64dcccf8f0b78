// Files replaced whole: the new content in a file made beside the old one, forced,
// then renamed over it, so a crash at any moment leaves the old file or the new one.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "console/files/file_access.h"
#include "console/files/file_services.h"

namespace {

// The file a name stands for: a link's target where it has one.
Text FileBehind(const Text& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? Text(resolved) : path;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The new file takes the old one's place: its owner and mode. An owner that cannot be
// kept (only root may give a file away) fails the replacement: the old file stays.
int TakeOver(int fd, const struct stat& old) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return errno;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
    return errno;
  return ::fchmod(fd, old.st_mode & 07777) == 0 ? 0 : errno;
}

}  // namespace

int BeginFileReplacement(FileReplacement& r, const Text& path, bool may_create) {
  r = FileReplacement{};
  if (!ValidPath(path)) return ENOENT;
  r.path = FileBehind(path);
  struct stat old;
  const bool exists = ::stat(r.path.c_str(), &old) == 0;
  if (!exists && (errno != ENOENT || !may_create)) return errno;
  if (exists && (!S_ISREG(old.st_mode) || ReadOnlyFile(old))) return EACCES;

  r.held = HoldSignals();
  Text temporary = r.path + ".new-XXXXXX";
  r.fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (r.fd < 0) {
    const int err = errno;
    LetSignalsIn(r.held);
    return err;
  }
  r.temporary = temporary;
  const int err = exists ? TakeOver(r.fd, old) : (::fchmod(r.fd, NewFileMode()) == 0 ? 0 : errno);
  if (err) AbandonFileReplacement(r);
  return err;
}

int FinishFileReplacement(FileReplacement& r) {
  int err = ForceFile(r.fd);
  if (::close(r.fd) != 0 && !err) err = errno;
  r.fd = -1;
  if (!err && ::rename(r.temporary.c_str(), r.path.c_str()) != 0) err = errno;
  if (err) {
    AbandonFileReplacement(r);
    return err;
  }
  r.temporary.clear();
  err = ForceDirectoryOf(r.path);
  LetSignalsIn(r.held);
  return err;
}

void AbandonFileReplacement(FileReplacement& r) {
  CloseQuietly(r.fd);
  if (r.temporary.empty()) return;
  ::unlink(r.temporary.c_str());
  r.temporary.clear();
  LetSignalsIn(r.held);
}
