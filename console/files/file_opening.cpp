// Openings of files that may be hostile: a look before, non-blocking, and a look after.

#include "console/files/file_opening.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "console/files/file_access.h"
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
      return false;
  }
  return false;
}

bool Writes(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }

// 0, or the errno of a look: ENOENT for a path the system cannot be handed.
int Look(const std::string& path, Links links, struct stat& st) {
  if (!ValidPath(path)) return ENOENT;
  const int got = links == Links::kFollowed ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  return got == 0 ? 0 : errno;
}

// Why an opening failed, in the terms of the rules: a link where links are refused
// (O_NOFOLLOW: ELOOP, EMLINK on FreeBSD), or a FIFO or socket put in place of the file
// since the look (ENXIO), is a refused kind.
int OpeningFailure(int err, const std::string& path, const OpenRules& rules, FileKind& found) {
  if ((err == ELOOP || err == EMLINK) && rules.links == Links::kRefused) {
    found = FileKind::kLink;
    return EACCES;
  }
  if (err == ENXIO) {
    found = KindOfName(path, rules.links);
    if (!Takes(rules, found)) return EACCES;
  }
  return err;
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
  }
  return "nothing";
}

FileKind KindOfName(const std::string& path, Links links) {
  struct stat st;
  return Look(path, links, st) == 0 ? KindOfMode(st.st_mode) : FileKind::kNothing;
}

int OpenUserFile(const std::string& path, const OpenRules& rules, int& fd, FileKind& found) {
  fd = -1;
  found = FileKind::kNothing;
  if (!ValidPath(path)) return ENOENT;
  struct stat before;
  const bool there = Look(path, rules.links, before) == 0;
  if (there) found = KindOfMode(before.st_mode);
  if (!Takes(rules, found)) return EACCES;
  if (there && Writes(rules.flags) && ReadOnlyFile(before)) return EACCES;

  // A FIFO the caller takes is a stream, and its opening waits for the other end;
  // anything else opens at once, whatever has been put in its place since the look.
  const int waits = found == FileKind::kFifo ? 0 : O_NONBLOCK;
  const int links = rules.links == Links::kRefused ? O_NOFOLLOW : 0;
  const int opened = ::open(path.c_str(), rules.flags | waits | links | O_CLOEXEC, 0666);
  if (opened < 0) return OpeningFailure(errno, path, rules, found);

  struct stat now;
  int err = ::fstat(opened, &now) != 0 ? errno : 0;
  if (!err) {
    found = KindOfMode(now.st_mode);
    // A file the opening made is new, and is not refused whatever the umask gave it.
    if (!Takes(rules, found) || (there && Writes(rules.flags) && ReadOnlyFile(now))) err = EACCES;
  }
  if (!err && waits && ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK) != 0) err = errno;
  if (err) {
    ::close(opened);
    return err;
  }
  fd = opened;
  return 0;
}

std::string OpeningFaultWords(int err, FileKind found) {
  if (err == EACCES && found != FileKind::kFile && found != FileKind::kNothing)
    return std::string("it is ") + KindWords(found) + ", not a file (DOS error " +
           std::to_string(ErrorNumberFromErrno(err)) + ")";
  return FaultWords(err);
}
