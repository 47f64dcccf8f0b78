// Files replaced whole: the new content in a file made beside the old one, forced,
// then renamed over it, so a crash at any moment leaves the old file or the new one.
// Every step works from the folder's descriptor.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <vector>

#include "console/files/file_access.h"
#include "console/files/file_names.h"
#include "console/files/file_services.h"
#include "console/files/temporary_files.h"

namespace {

mode_t NewFileMode(mode_t most) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return most & 0666 & ~mask;
}

// The new file takes the old one's place: its owner and group now, its mode at the
// rename (`mode`), the temporaries' mark kept till then. An owner that cannot be kept
// (only root may give a file away) fails the replacement: the old file stays.
int TakeOver(int fd, const struct stat& old, mode_t& mode) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return errno;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0) return errno;
  mode = old.st_mode & 07777;
  // A change of owner clears the set-id bits, never the mark; the permission bits are
  // the old file's from here on.
  return MarkTemporary(fd, mode);
}

int ForceFolder(int folder) {
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = ForceFile(fd);
  ::close(fd);
  return err;
}

}  // namespace

int BeginFileReplacement(FileReplacement& r, const std::string& path, bool may_create, mode_t new_mode) {
  r = FileReplacement{};
  PlacedName placed;
  if (int err = PlaceName(path, Links::kFollowed, placed)) return err;
  if (!placed.there && !may_create) return ENOENT;
  if (placed.there && (!S_ISREG(placed.st.st_mode) || ReadOnlyFile(placed.st))) return EACCES;

  r.held = HoldSignals();
  if (int err = MakeTemporaryIn(placed.folder, placed.name, 0600, r.temporary, r.fd)) {
    LetSignalsIn(r.held);
    return err;
  }
  std::swap(r.folder, placed.folder);
  r.name = placed.name;
  r.mode = NewFileMode(new_mode);
  const int err = placed.there ? TakeOver(r.fd, placed.st, r.mode) : MarkTemporary(r.fd, r.mode);
  if (err) AbandonFileReplacement(r);
  return err;
}

// Renamed while still open, so its lock keeps every sweep off it to the last; forced
// before, so the close has nothing left to fail on.
int FinishFileReplacement(FileReplacement& r) {
  int err = ClearTemporaryMark(r.fd, r.mode);
  if (!err) err = ForceFile(r.fd);
  if (!err && ::renameat(r.folder, r.temporary.c_str(), r.folder, r.name.c_str()) != 0) err = errno;
  if (err) {
    AbandonFileReplacement(r);
    return err;
  }
  r.temporary.clear();
  CloseQuietly(r.fd);
  err = ForceFolder(r.folder);
  CloseQuietly(r.folder);
  LetSignalsIn(r.held);
  return err;
}

// Removed while still open and held, then closed.
void AbandonFileReplacement(FileReplacement& r) {
  const bool made = !r.temporary.empty();
  if (made) ::unlinkat(r.folder, r.temporary.c_str(), 0);
  CloseQuietly(r.fd);
  CloseQuietly(r.folder);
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

void RemoveEarlierNewFiles(const PlacedName& placed) {
  std::vector<std::string> entries;
  int listing = -1;
  if (OpenPlacedFolder(placed, listing) != 0) return;
  if (!ListEntriesOf(listing, entries)) return;  // closes it
  for (const std::string& entry : entries) {
    struct stat st;
    if (IsEarlierNewFile(placed.name, entry) &&
        ::fstatat(placed.folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(placed.folder, entry.c_str(), 0);
  }
}

}  // namespace

void RemoveLeftoverReplacements(const std::string& path) {
  PlacedName placed;
  if (PlaceName(path, Links::kRefused, placed) != 0) return;
  if (placed.there && S_ISLNK(placed.st.st_mode)) return;  // nothing done through a link
  RemoveLeftoverTemporariesIn(placed.folder, placed.name);
  RemoveEarlierNewFiles(placed);
}
