// Temporary files beside the file they stand for: their names, their making under a
// lock, and the sweep of the ones a killed program left.

#include "console/files/temporary_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

#include "console/files/file_access.h"
#include "console/files/file_names.h"
#include "console/files/file_opening.h"

namespace {

constexpr const char* kExtension = ".WDK";
constexpr size_t kStemCharacters = 4;
constexpr const char kHex[] = "0123456789ABCDEF";

// A character of a name as DOS keeps it: a letter in capitals, a digit or one of
// DOS's own marks as it is, anything else (a space, a dot, a byte above 127) "_".
char DosCharacter(char c) {
  const int upper = UpperCaseAscii(static_cast<unsigned char>(c));
  const bool kept = (upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9') ||
                    std::string("!#$%&'()-@^_{}~").find(static_cast<char>(upper)) != std::string::npos;
  return kept ? static_cast<char>(upper) : '_';
}

// The first part of a temporary's name for `path`: its stem's first characters and
// the two hex digits of its whole name, folded to capitals, so that names that differ
// only in case (as DOS sees them: one file) share their temporaries.
std::string PatternStart(const std::string& path) {
  const std::string name = BaseNameOf(path);
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string start;
  for (size_t i = 0; i < stem.size() && start.size() < kStemCharacters; ++i) start += DosCharacter(stem[i]);
  if (start.empty()) start = "WDK";
  unsigned hash = 0;
  for (char c : name)
    hash = (hash * 31u + static_cast<unsigned>(UpperCaseAscii(static_cast<unsigned char>(c)))) & 0xFFu;
  return start + kHex[hash >> 4] + kHex[hash & 15u];
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

struct flock WholeFileLock(short type) {
  struct flock request = {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  return request;  // start 0, length 0: the whole file, however long it grows
}

// Takes a lock of the open file description, never waiting. 0, EWOULDBLOCK when
// another opening holds it, or the errno (ENOLCK and the like: no locks kept here).
int TryWholeFileLock(int fd, short type) {
  struct flock request = WholeFileLock(type);
  if (::fcntl(fd, kSetLockCommand, &request) == 0) return 0;
  return errno == EAGAIN || errno == EACCES ? EWOULDBLOCK : errno;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

std::string TemporaryName(const std::string& path, unsigned tag) {
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  return directory + PatternStart(path) + kHex[(tag >> 4) & 15u] + kHex[tag & 15u] + kExtension;
}

bool IsTemporaryFor(const std::string& path, const std::string& entry_name) {
  const std::string start = PatternStart(path);
  const std::string extension = kExtension;
  if (entry_name.size() != start.size() + 2 + extension.size()) return false;
  for (size_t i = 0; i < entry_name.size(); ++i) {
    const char c = entry_name[i];
    const bool fits = i < start.size() ? UpperCaseAscii(static_cast<unsigned char>(c)) == start[i]
                      : i < start.size() + 2
                          ? IsHexDigit(c)
                          : UpperCaseAscii(static_cast<unsigned char>(c)) == extension[i - start.size() - 2];
    if (!fits) return false;
  }
  return true;
}

int MakeTemporaryBeside(const std::string& path, std::string& temporary, int& fd) {
  fd = -1;
  temporary.clear();
  if (!ValidPath(path)) return ENOENT;
  std::random_device random;
  const unsigned first_tag = random() & 0xFFu;
  int err = EEXIST;
  for (unsigned i = 0; i < 256; ++i) {
    const std::string name = TemporaryName(path, first_tag + i);
    int made = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    // Held before anyone may take it for a leftover; a sweep that took it between the
    // making and the lock has removed the name (or holds it, to remove it): another.
    err = TryWholeFileLock(made, F_WRLCK);
    struct stat mine, named;
    const bool still_named = ::fstat(made, &mine) == 0 && ::lstat(name.c_str(), &named) == 0 && SameFile(mine, named);
    if ((err == 0 || err == ENOLCK || err == EINVAL || err == EOPNOTSUPP || err == ENOTSUP) && still_named) {
      fd = made;
      temporary = name;
      return 0;
    }
    ::close(made);
    if (err != EWOULDBLOCK && err != 0) return err;
    err = EEXIST;
  }
  return err;
}

// Only a plain file can be a temporary: a link, a FIFO or a device of such a name is
// someone else's, and is neither followed, opened nor waited on.
void RemoveLeftoverTemporaries(const std::string& path) {
  if (!ValidPath(path)) return;
  const std::string directory = DirectoryOf(path);
  std::vector<std::string> entries;
  if (!ListEntries(directory, entries)) return;
  for (const std::string& entry : entries) {
    if (!IsTemporaryFor(path, entry)) continue;
    const std::string name = directory + "/" + entry;
    int fd = -1;
    FileKind found = FileKind::kNothing;
    if (OpenUserFile(name, {.flags = O_RDONLY, .links = Links::kRefused}, fd, found) != 0) continue;
    struct stat opened, named;
    // A read lock cannot be had while its maker holds it for writing.
    if (::fstat(fd, &opened) == 0 && TryWholeFileLock(fd, F_RDLCK) == 0 && ::lstat(name.c_str(), &named) == 0 &&
        SameFile(opened, named))
      ::unlink(name.c_str());
    ::close(fd);
  }
}
