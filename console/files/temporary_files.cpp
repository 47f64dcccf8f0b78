// Temporary files beside the file they stand for: their names, their making under a
// lock, and the sweep of the ones a killed program left, each from the folder's
// descriptor.

#include "console/files/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <vector>

#include "console/files/file_access.h"
#include "console/files/file_names.h"
#include "console/files/file_opening.h"

namespace {

constexpr const char* kExtension = ".WDK";
constexpr size_t kStemCharacters = 1;
constexpr size_t kDosStem = 8;
// Letters and digits, as DOS shows them: 36 to a character. Four of them random, so
// some 1.7 million names for each file (a planted set cannot take them all), and the
// last two a check of the six before.
constexpr const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr unsigned kDigitCount = 36;
constexpr size_t kCheckCharacters = 2;
constexpr size_t kCheckedPart = kDosStem - kCheckCharacters;
// Names tried for one temporary: each at random, so every try is as good as the first.
constexpr int kTries = 100;

// A character of a name as DOS keeps it: a letter in capitals, a digit or one of
// DOS's own marks as it is, anything else (a space, a dot, a byte above 127) "_".
char DosCharacter(char c) {
  const int upper = UpperCaseAscii(static_cast<unsigned char>(c));
  const bool kept = (upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9') ||
                    std::string("!#$%&'()-@^_{}~").find(static_cast<char>(upper)) != std::string::npos;
  return kept ? static_cast<char>(upper) : '_';
}

// The first characters of a name's stem in DOS capitals ("WDK" for a name that has none).
std::string StemStart(const std::string& name, size_t characters) {
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string start;
  for (size_t i = 0; i < stem.size() && start.size() < characters; ++i) start += DosCharacter(stem[i]);
  return start.empty() ? std::string("WDK").substr(0, characters) : start;
}

// A number that stands for the whole name, folded to capitals, so that names that
// differ only in case (as DOS sees them: one file) share their temporaries.
unsigned NameHash(const std::string& name) {
  unsigned hash = 0;
  for (char c : name)
    hash = (hash * 31u + static_cast<unsigned>(UpperCaseAscii(static_cast<unsigned char>(c)))) & 0xFFFFu;
  return hash;
}

// The part of a temporary's name that is the same for every temporary of `name`: the
// stem's first character and one that stands for the whole name ("TW" for
// trivia.und); random letters and digits and the check fill it to eight.
std::string PatternStart(const std::string& name) {
  return StemStart(name, kStemCharacters) + kDigits[NameHash(name) % kDigitCount];
}

// The check of a name's first six characters, in capitals: FNV-1a, folded to two
// letters or digits (one name in 1,296 carries it by chance).
std::string CheckOf(const std::string& checked) {
  std::uint32_t hash = 2166136261u;
  for (const char c : std::string("WDK temporary ") + checked) {
    hash ^= static_cast<unsigned char>(UpperCaseAscii(static_cast<unsigned char>(c)));
    hash *= 16777619u;
  }
  hash %= kDigitCount * kDigitCount;
  return {kDigits[hash / kDigitCount], kDigits[hash % kDigitCount]};
}

// The pattern before the check came: two characters of the stem, one for the whole
// name, five random ("TRE0QX7K.WDK" for trivia.und).
std::string PreviousPatternStart(const std::string& name) {
  return StemStart(name, 2) + kDigits[NameHash(name) % kDigitCount];
}

// Earlier versions named a temporary by four characters of the stem, two hex digits of
// the whole name and two of a tag ("TRIV3A07.WDK"): such a name left behind is swept too.
std::string EarlierPatternStart(const std::string& name) {
  constexpr char kHex[] = "0123456789ABCDEF";
  const unsigned hash = NameHash(name) & 0xFFu;  // the low byte of the same sum
  return StemStart(name, 4) + kHex[hash >> 4] + kHex[hash & 15u];
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool IsLetterOrDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// `entry` is `start`, then characters that `fits` until the stem has `stem_size`, then
// the extension, in any case.
bool FitsPattern(const std::string& entry, const std::string& start, size_t stem_size, bool (*fits)(char)) {
  const std::string extension = kExtension;
  if (entry.size() != stem_size + extension.size() || start.size() > stem_size) return false;
  for (size_t i = 0; i < entry.size(); ++i) {
    const char c = entry[i];
    const char upper = static_cast<char>(UpperCaseAscii(static_cast<unsigned char>(c)));
    const bool ok = i < start.size() ? upper == start[i] : i < stem_size ? fits(c) : upper == extension[i - stem_size];
    if (!ok) return false;
  }
  return true;
}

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

// True while `name` in `folder` is the very file `st` is, not followed.
bool StillNamed(int folder, const std::string& name, const struct stat& st) {
  struct stat named;
  return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, named);
}

std::string RandomName(const std::string& start, std::mt19937_64& random) {
  std::string name = start;
  std::uint64_t bits = random();
  while (name.size() < kCheckedPart) {
    name += kDigits[bits % kDigitCount];
    bits /= kDigitCount;
  }
  return name + CheckOf(name) + kExtension;
}

// Whether an entry's name is one of this version's temporaries, whatever file it
// stands for: a character of a stem as DOS keeps it, seven letters and digits whose
// last two check the six before, ".WDK".
bool CarriesTheCheck(const std::string& entry) {
  if (entry.empty() || DosCharacter(entry[0]) != UpperCaseAscii(static_cast<unsigned char>(entry[0])) ||
      !FitsPattern(entry, std::string(1, DosCharacter(entry[0])), kDosStem, IsLetterOrDigit))
    return false;
  const std::string stem = entry.substr(0, kDosStem);
  std::string check = stem.substr(kCheckedPart);
  for (char& c : check) c = static_cast<char>(UpperCaseAscii(static_cast<unsigned char>(c)));
  return check == CheckOf(stem.substr(0, kCheckedPart));
}

// The folder part of a path, kept as given: "" for a bare name.
std::string FolderPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where the file system keeps no locks, a temporary is a leftover when no process has
// it open: its maker holds it open from the making (O_EXCL, so it never exists closed
// before) to its rename or removal. Told by /proc on Linux, and only when every
// process there can be looked into: as root, or where every one is this account's;
// anything hidden from this process (another account's, a /proc that hides them, no
// /proc) keeps the file. A maker on another machine sharing the folder is not seen:
// where locks are not kept, one machine runs these programs at a time.
bool NoProcessHasOpen(const struct stat& st) {
#if defined(__linux__)
  constexpr long kProcMagic = 0x9fa0;
  struct statfs fs;
  if (::statfs("/proc/self", &fs) != 0 || static_cast<long>(fs.f_type) != kProcMagic) return false;
  struct stat first;
  if (::stat("/proc/1", &first) != 0) return false;  // processes hidden: none can be looked into
  DIR* processes = ::opendir("/proc");
  if (!processes) return false;
  bool none = true;
  while (const dirent* process = ::readdir(processes)) {
    if (process->d_name[0] < '0' || process->d_name[0] > '9') continue;
    const std::string fds = std::string("/proc/") + process->d_name + "/fd";
    const int fd_dir = ::open(fds.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_dir < 0) {
      if (errno == ENOENT || errno == ESRCH) continue;  // gone meanwhile
      none = false;                                     // cannot be looked into
      break;
    }
    DIR* opened = ::fdopendir(fd_dir);
    if (!opened) {
      ::close(fd_dir);
      none = false;
      break;
    }
    while (const dirent* entry = ::readdir(opened)) {
      struct stat target;
      if (entry->d_name[0] != '.' && ::fstatat(fd_dir, entry->d_name, &target, 0) == 0 && SameFile(target, st))
        none = false;
    }
    ::closedir(opened);
    if (!none) break;
  }
  ::closedir(processes);
  return none;
#else
  (void)st;
  return false;  // no way here to tell a leftover where locks are not kept
#endif
}

// Removes the entries of `folder` that `ours` calls temporaries, are regular files and
// are leftovers: their lock can be taken, or, where the file system keeps no locks, no
// process has them open.
// `ours` tells by the name alone; `marked` by the opened file too, so a check the
// name carries by chance is not taken for ours.
template <typename Predicate, typename Confirmation>
void RemoveLeftoversNamed(int folder, const Predicate& ours, const Confirmation& marked) {
  const int listing_fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return;
  DIR* listing = ::fdopendir(listing_fd);
  if (!listing) {
    ::close(listing_fd);
    return;
  }
  std::vector<std::string> leftovers;
  while (const dirent* entry = ::readdir(listing))
    if (ours(std::string(entry->d_name))) leftovers.emplace_back(entry->d_name);
  ::closedir(listing);
  // Only a plain file can be a temporary: a link, a FIFO or a device of such a name is
  // someone else's, and is neither followed, opened nor waited on.
  for (const std::string& entry : leftovers) {
    struct stat named;
    if (::fstatat(folder, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) continue;
    const int fd = ::openat(folder, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && marked(entry, opened)) {
      // A read lock cannot be had while its maker holds it for writing.
      // Removed while the lock is held, so no maker can take the file meanwhile.
      const int err = TryWholeFileLock(fd, F_RDLCK);
      if (err == 0 && StillNamed(folder, entry, opened)) ::unlinkat(folder, entry.c_str(), 0);
      ::close(fd);  // before any look into /proc, which would find this opening
      const bool unkept = err == ENOLCK || err == EINVAL || err == EOPNOTSUPP || err == ENOTSUP;
      if (unkept && NoProcessHasOpen(opened) && StillNamed(folder, entry, opened)) ::unlinkat(folder, entry.c_str(), 0);
      continue;
    }
    ::close(fd);
  }
}

}  // namespace

std::string TemporaryName(const std::string& path, std::uint64_t random) {
  std::mt19937_64 source(random);
  return FolderPart(path) + RandomName(PatternStart(BaseNameOf(path)), source);
}

bool IsTemporaryFor(const std::string& path, const std::string& entry_name) {
  const std::string name = BaseNameOf(path);
  return (FitsPattern(entry_name, PatternStart(name), kDosStem, IsLetterOrDigit) && CarriesTheCheck(entry_name)) ||
         FitsPattern(entry_name, PreviousPatternStart(name), kDosStem, IsLetterOrDigit) ||
         FitsPattern(entry_name, EarlierPatternStart(name), EarlierPatternStart(name).size() + 2, IsHexDigit);
}

bool IsTemporaryOfAnyFile(const std::string& entry_name) { return CarriesTheCheck(entry_name); }

int ClearTemporaryMark(int fd, mode_t mode) { return ::fchmod(fd, mode & 07777) == 0 ? 0 : errno; }

// A system that refuses the bit on a plain file (the BSDs, to other users than root)
// gets the permission bits alone: its temporaries go only with sweeps that know their file.
int MarkTemporary(int fd, mode_t mode) {
  if (::fchmod(fd, (mode & 0777) | kTemporaryMark) == 0) return 0;
  return ::fchmod(fd, mode & 0777) == 0 ? 0 : errno;
}

int MakeTemporaryIn(int folder, const std::string& name, mode_t mode, std::string& temporary, int& fd) {
  fd = -1;
  temporary.clear();
  std::random_device device;
  std::mt19937_64 random((static_cast<std::uint64_t>(device()) << 32) ^ device());
  const std::string start = PatternStart(name);
  int err = EEXIST;
  for (int i = 0; i < kTries; ++i) {
    const std::string candidate = RandomName(start, random);
    constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int made = ::openat(folder, candidate.c_str(), kFlags, mode | kTemporaryMark);
    if (made < 0 && errno != EEXIST) made = ::openat(folder, candidate.c_str(), kFlags, mode);  // the mark refused
    if (made < 0) {
      if (errno == EEXIST) continue;  // planted or another's: try another name
      return errno;
    }
    // Held before anyone may take it for a leftover; a sweep that took it between the
    // making and the lock has removed the name (or holds it, to remove it): another.
    err = TryWholeFileLock(made, F_WRLCK);
    struct stat mine;
    const bool still_named = ::fstat(made, &mine) == 0 && StillNamed(folder, candidate, mine);
    if ((err == 0 || err == ENOLCK || err == EINVAL || err == EOPNOTSUPP || err == ENOTSUP) && still_named) {
      fd = made;
      temporary = candidate;
      return 0;
    }
    ::close(made);
    if (err != EWOULDBLOCK && err != 0) return err;
    err = EEXIST;
  }
  return err;
}

int MakeTemporaryBeside(const std::string& path, std::string& temporary, int& fd) {
  fd = -1;
  temporary.clear();
  PlacedName placed;
  if (int err = PlaceName(path, Links::kRefused, placed)) return err;
  std::string name;
  if (int err = MakeTemporaryIn(placed.folder, placed.name, 0600, name, fd)) return err;
  temporary = FolderPart(path) + name;
  return 0;
}

void RemoveLeftoverTemporariesIn(int folder, const std::string& name) {
  const auto named = [&](const std::string& entry) { return IsTemporaryFor(name, entry); };
  RemoveLeftoversNamed(folder, named, [](const std::string&, const struct stat&) { return true; });
}

void RemoveLeftoverTemporaries(const std::string& path) {
  PlacedName placed;
  if (PlaceName(path, Links::kRefused, placed) != 0) return;
  RemoveLeftoverTemporariesIn(placed.folder, placed.name);
}

void RemoveEveryLeftoverTemporaryBeside(const std::string& path) {
  PlacedName placed;
  if (PlaceName(path, Links::kRefused, placed) != 0) return;
  const auto named = [&](const std::string& entry) { return IsTemporaryFor(placed.name, entry); };
  // One of another file's name is ours only with the mark it was made with as well.
  RemoveLeftoversNamed(
      placed.folder, [&](const std::string& entry) { return IsTemporaryOfAnyFile(entry) || named(entry); },
      [&](const std::string& entry, const struct stat& st) { return named(entry) || (st.st_mode & S_ISVTX) != 0; });
}
