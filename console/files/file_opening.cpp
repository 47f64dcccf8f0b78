// Openings of files that may be hostile: every name reached from its folder by the
// link rule, a look before, an opening that neither follows nor waits, a look after.

#include "console/files/file_opening.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console/files/file_access.h"
#include "console/platform_config.h"
#include "console/run_time_error.h"

namespace {

FileKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kFile;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  if (S_ISLNK(mode)) return FileKind::kLink;
  return FileKind::kDevice;  // a character or block device
}

bool Takes(const OpenRules& rules, FileKind kind) {
  switch (kind) {
    case FileKind::kNothing:  // what O_CREAT makes, or what the opening finds missing
    case FileKind::kFile:
      return true;
    case FileKind::kDirectory:
      return rules.directory;
    case FileKind::kFifo:
      return rules.fifo;
    case FileKind::kDevice:
      return rules.device;
    case FileKind::kSocket:  // no opening of one ever succeeds
    case FileKind::kLink:
    case FileKind::kForeignLink:
      return false;
  }
  return false;
}

bool Writes(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }

// Links followed in one walk at most, as the system follows them; and the looks again
// at a name that turned into a link between a look and its opening.
constexpr int kMostLinks = 40;

// A folder opened for lookups only needs no right to list it, where the system has
// such an opening (O_PATH on Linux, POSIX's O_SEARCH elsewhere).
#if WANDRICK_HAVE_O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int kFolderFlags = O_SEARCH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

// The names of a path in the order they are walked, kept last first for popping; a
// "/" at the end is a "." after it, so that the path names a folder.
std::vector<std::string> NamesToWalk(const std::string& path) {
  std::vector<std::string> names;
  std::string current;
  for (char c : path) {
    if (c != '/') {
      current += c;
    } else if (!current.empty()) {
      names.push_back(current);
      current.clear();
    }
  }
  names.push_back(current.empty() ? "." : current);
  return {names.rbegin(), names.rend()};
}

// The target of the link `name` in `folder`. 0 or the errno.
int ReadLinkAt(int folder, const std::string& name, std::string& target) {
  target.assign(4096, '\0');
  const ssize_t n = ::readlinkat(folder, name.c_str(), target.data(), target.size());
  if (n < 0) return errno;
  if (n == 0) return ENOENT;
  if (static_cast<size_t>(n) >= target.size()) return ENAMETOOLONG;
  target.resize(static_cast<size_t>(n));
  return 0;
}

// What the system's own links under /proc name: an object with no path, a pipe, a
// socket or another such ("pipe:[4031]", "anon_inode:[eventfd]").
bool IsKernelObjectName(const std::string& target) {
  const size_t colon = target.find(":[");
  return colon != std::string::npos && colon > 0 && target.back() == ']' && target.find('/') == std::string::npos;
}

// Replaces `folder` by a new opening, closing the old one.
int Reopen(int& folder, int at, const char* name) {
  const int next = ::openat(at, name, kFolderFlags);
  if (next < 0) return errno;
  CloseQuietly(folder);
  folder = next;
  return 0;
}

// What O_NOFOLLOW gives for a link: ELOOP, EMLINK on FreeBSD.
bool IsLinkRefusal(int err) { return err == ELOOP || err == EMLINK; }

// Why an opening failed, in the terms of the rules: a link where links are refused, or a
// FIFO or socket put in place of the file since the look (ENXIO), is a refused kind.
int OpeningFailure(int err, const PlacedName& placed, const OpenRules& rules, FileKind& found) {
  if (IsLinkRefusal(err) && rules.links == Links::kRefused) {
    found = FileKind::kLink;
    return EACCES;
  }
  struct stat st;
  if (err == ENXIO && ::fstatat(placed.folder, placed.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    found = KindOfMode(st.st_mode);
    if (!Takes(rules, found)) return EACCES;
  }
  return err;
}

// What OpenPlaced gives for a name that turned into a link between its look and its
// opening: it is placed again. No errno is negative.
constexpr int kLookAgain = -1;

// One look and one opening of a placed name: 0, kLookAgain or the errno.
int OpenPlaced(const PlacedName& placed, const OpenRules& rules, int& fd, FileKind& found) {
  found = placed.there ? KindOfMode(placed.st.st_mode) : FileKind::kNothing;
  // A block device is a disk: no caller writes one as a file or reads it as a text.
  if (!Takes(rules, found) || (placed.there && S_ISBLK(placed.st.st_mode))) return EACCES;
  if (placed.there && Writes(rules.flags) && ReadOnlyFile(placed.st)) return EACCES;

  // A FIFO the caller takes as a stream waits for its other end; anything else opens
  // at once, whatever has been put in its place since the look.
  const bool waits = found == FileKind::kFifo && !rules.fifo_at_once;
  const int flags = rules.flags | (waits ? 0 : O_NONBLOCK) | (placed.kernel_object ? 0 : O_NOFOLLOW) | O_CLOEXEC;
  const int opened = ::openat(placed.folder, placed.name.c_str(), flags, rules.mode);
  if (opened < 0) {
    if (IsLinkRefusal(errno) && rules.links == Links::kFollowed) return kLookAgain;
    return OpeningFailure(errno, placed, rules, found);
  }
  struct stat now;
  int err = ::fstat(opened, &now) != 0 ? errno : 0;
  if (!err) {
    found = KindOfMode(now.st_mode);
    // A file the opening made is new, and is not refused whatever the umask gave it.
    if (!Takes(rules, found) || S_ISBLK(now.st_mode) || (placed.there && Writes(rules.flags) && ReadOnlyFile(now)))
      err = EACCES;
  }
  if (!err && !waits && ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK) != 0) err = errno;
  if (err) {
    ::close(opened);
    return err;
  }
  fd = opened;
  return 0;
}

}  // namespace

const char* KindWords(FileKind kind) {
  switch (kind) {
    case FileKind::kNothing:
      return "nothing";
    case FileKind::kFile:
      return "a file";
    case FileKind::kDirectory:
      return "a directory";
    case FileKind::kFifo:
      return "a FIFO";
    case FileKind::kDevice:
      return "a device";
    case FileKind::kSocket:
      return "a socket";
    case FileKind::kLink:
      return "a link";
    case FileKind::kForeignLink:
      return "a link another account made";
  }
  return "nothing";
}

// ---- The walk ------------------------------------------------------------------------

PlacedName::~PlacedName() { CloseQuietly(folder); }

bool LinkMayBeFollowed(const struct stat& link, const struct stat& folder) {
  const uid_t me = ::geteuid();
  return link.st_uid == me || link.st_uid == folder.st_uid;
}

int PlaceName(const std::string& path, Links links, PlacedName& placed) {
  CloseQuietly(placed.folder);
  placed.there = placed.kernel_object = false;
  if (!ValidPath(path)) return ENOENT;
  std::vector<std::string> names = NamesToWalk(path);
  if (int err = Reopen(placed.folder, AT_FDCWD, path[0] == '/' ? "/" : ".")) return err;
  int followed = 0;
  while (!names.empty()) {
    const std::string name = names.back();
    names.pop_back();
    const bool last = names.empty();
    struct stat st;
    if (::fstatat(placed.folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (!last || errno != ENOENT) return errno;
      placed.name = name;
      return 0;
    }
    if (S_ISLNK(st.st_mode) && (!last || links == Links::kFollowed)) {
      struct stat folder;
      if (::fstat(placed.folder, &folder) != 0) return errno;
      if (!LinkMayBeFollowed(st, folder)) return kErrnoForeignLink;
      if (++followed > kMostLinks) return ELOOP;
      std::string target;
      if (int err = ReadLinkAt(placed.folder, name, target)) return err;
      if (IsKernelObjectName(target)) {
        // /dev/stdin, /dev/fd/63 of a pipe: the object itself, reached only by the
        // system's own following of the user's link.
        if (!last) return ENOTDIR;
        if (::fstatat(placed.folder, name.c_str(), &st, 0) != 0) return errno;
        placed.name = name;
        placed.st = st;
        placed.there = placed.kernel_object = true;
        return 0;
      }
      for (const std::string& n : NamesToWalk(target)) names.push_back(n);
      if (target[0] == '/' && Reopen(placed.folder, AT_FDCWD, "/") != 0) return errno;
      continue;
    }
    if (last) {
      placed.name = name;
      placed.st = st;
      placed.there = true;
      return 0;
    }
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (int err = Reopen(placed.folder, placed.folder, name.c_str())) {
      // A folder turned into a link since the look: looked at again, as a link.
      if ((!IsLinkRefusal(err) && err != ENOTDIR) || ++followed > kMostLinks) return err;
      names.push_back(name);
    }
  }
  return ENOENT;  // never reached: the last name ends the walk
}

int OpenPlacedFolder(const PlacedName& placed, int& fd) {
  fd = ::openat(placed.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd >= 0 ? 0 : errno;
}

// ---- Openings --------------------------------------------------------------------------

FileKind KindOfName(const std::string& path, Links links) {
  PlacedName placed;
  const int err = PlaceName(path, links, placed);
  if (err == kErrnoForeignLink) return FileKind::kForeignLink;
  return !err && placed.there ? KindOfMode(placed.st.st_mode) : FileKind::kNothing;
}

int OpenUserFile(const std::string& path, const OpenRules& rules, int& fd, FileKind& found) {
  fd = -1;
  found = FileKind::kNothing;
  for (int looks = 0; looks <= kMostLinks; ++looks) {
    PlacedName placed;
    if (int err = PlaceName(path, rules.links, placed)) {
      if (err == kErrnoForeignLink) found = FileKind::kForeignLink;
      return err;
    }
    const int err = OpenPlaced(placed, rules, fd, found);
    if (err != kLookAgain) return err;
  }
  return ELOOP;
}

std::string OpeningFaultWords(int err, FileKind found) {
  if (err == kErrnoForeignLink) return "a link another account made; nothing written";
  if (err == EACCES && found != FileKind::kFile && found != FileKind::kNothing)
    return std::string("it is ") + KindWords(found) + ", not a file (DOS error " +
           std::to_string(ErrorNumberFromErrno(err)) + ")";
  return FaultWords(err);
}
