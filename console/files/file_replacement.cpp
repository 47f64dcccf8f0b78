// Files replaced whole: the new content in a file made beside the old one, forced,
// then renamed over it, so a crash at any moment leaves the old file or the new one.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "console/files/file_access.h"
#include "console/files/file_names.h"
#include "console/files/file_services.h"
#include "console/files/temporary_files.h"

namespace {

// Links followed in a chain at most, as the system follows them.
constexpr int kMostLinks = 40;

// The file a name stands for: a link's target where it has one, also when that
// target is not there yet (a dangling link names the file it makes). A name that is
// no link, or a chain that does not end, stays as it is.
std::string FileBehind(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved)) return resolved;
  std::string at = path;
  for (int i = 0; i < kMostLinks; ++i) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return path;
    target.resize(static_cast<size_t>(n));
    at = target[0] == '/' ? target : DirectoryOf(at) + "/" + target;
  }
  return path;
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
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0) return errno;
  return ::fchmod(fd, old.st_mode & 07777) == 0 ? 0 : errno;
}

}  // namespace

int BeginFileReplacement(FileReplacement& r, const std::string& path, bool may_create) {
  r = FileReplacement{};
  if (!ValidPath(path)) return ENOENT;
  r.path = FileBehind(path);
  struct stat old;
  const bool exists = ::stat(r.path.c_str(), &old) == 0;
  if (!exists && (errno != ENOENT || !may_create)) return errno;
  if (exists && (!S_ISREG(old.st_mode) || ReadOnlyFile(old))) return EACCES;

  r.held = HoldSignals();
  if (int err = MakeTemporaryBeside(r.path, r.temporary, r.fd)) {
    LetSignalsIn(r.held);
    return err;
  }
  const int err = exists ? TakeOver(r.fd, old) : (::fchmod(r.fd, NewFileMode()) == 0 ? 0 : errno);
  if (err) AbandonFileReplacement(r);
  return err;
}

// Renamed while still open, so its lock keeps every sweep off it to the last; forced
// before, so the close has nothing left to fail on.
int FinishFileReplacement(FileReplacement& r) {
  int err = ForceFile(r.fd);
  if (!err && ::rename(r.temporary.c_str(), r.path.c_str()) != 0) err = errno;
  if (err) {
    AbandonFileReplacement(r);
    return err;
  }
  r.temporary.clear();
  CloseQuietly(r.fd);
  err = ForceDirectoryOf(r.path);
  LetSignalsIn(r.held);
  return err;
}

// Removed while still open and held, then closed.
void AbandonFileReplacement(FileReplacement& r) {
  const bool made = !r.temporary.empty();
  if (made) ::unlink(r.temporary.c_str());
  CloseQuietly(r.fd);
  r.temporary.clear();
  if (made) LetSignalsIn(r.held);
}

// ---- What killed replacements left ----------------------------------------------

namespace {

// Earlier versions named the new file "NAME.new-" and six letters or digits, with no
// lock on it: one of those is a leftover of a run long gone.
bool IsEarlierNewFile(const std::string& name, const std::string& entry) {
  const std::string start = name + ".new-";
  if (entry.size() != start.size() + 6 || entry.compare(0, start.size(), start) != 0) return false;
  for (size_t i = start.size(); i < entry.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
  return true;
}

void RemoveEarlierNewFiles(const std::string& path) {
  const std::string directory = DirectoryOf(path);
  const std::string name = BaseNameOf(path);
  std::vector<std::string> entries;
  if (!ListEntries(directory, entries)) return;
  for (const std::string& entry : entries) {
    const std::string entry_path = directory + "/" + entry;
    if (IsEarlierNewFile(name, entry) && KindOfName(entry_path, Links::kRefused) == FileKind::kFile)
      ::unlink(entry_path.c_str());
  }
}

}  // namespace

void RemoveLeftoverReplacements(const std::string& path) {
  if (!ValidPath(path)) return;
  const std::string behind = FileBehind(path);
  RemoveLeftoverTemporaries(behind);
  RemoveEarlierNewFiles(behind);
}
