// The presence check, and the checks and system calls the file services share.

#include "console/files/file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "console/files/file_services.h"
#include "console/platform_config.h"

bool ValidPath(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

bool ReadOnlyFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

void CloseQuietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool ListEntriesOf(int fd, std::vector<std::string>& entries) {
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    ::close(fd);
    return false;
  }
  while (const dirent* entry = ::readdir(listing)) entries.emplace_back(entry->d_name);
  ::closedir(listing);
  return true;
}

namespace {

enum class Way { kRead, kWrite };

// The bytes of a write at `offset` that the file-size limit lets in, ending on a sector
// boundary: the system would cut the write at the limit's very byte, and a record torn
// inside a sector is one that no put-back can tell from another file's.
size_t WithinTheSizeLimit(size_t size, off_t offset, int& err) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return size;
  const std::uint64_t end = static_cast<std::uint64_t>(offset) + size;
  if (end <= limit.rlim_cur) return size;
  err = EFBIG;
  const std::uint64_t sector = kSectorSize, allowed_end = limit.rlim_cur / sector * sector;
  return allowed_end > static_cast<std::uint64_t>(offset)
             ? static_cast<size_t>(allowed_end - static_cast<std::uint64_t>(offset))
             : 0;
}

// The one loop every positioned read and write of the file services goes through:
// on until the bytes are moved, the file ends (a read) or the medium takes nothing
// more (a write).
size_t Transfer(int fd, Way way, char* buffer, size_t size, off_t offset, int& err) {
  err = 0;
  int past_limit = 0;
  if (way == Way::kWrite) size = WithinTheSizeLimit(size, offset, past_limit);
  size_t done = 0;
  while (done < size) {
    const off_t at = offset + static_cast<off_t>(done);
    ssize_t n =
        way == Way::kRead ? ::pread(fd, buffer + done, size - done, at) : ::pwrite(fd, buffer + done, size - done, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) {
      if (way == Way::kWrite) err = ENOSPC;  // a write that takes nothing: the medium is full
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (!err && done == size) err = past_limit;
  return done;
}

}  // namespace

size_t ReadAt(int fd, void* buffer, size_t size, off_t offset, int& err) {
  return Transfer(fd, Way::kRead, static_cast<char*>(buffer), size, offset, err);
}

size_t WriteAt(int fd, const void* bytes, size_t size, off_t offset, int& err) {
  // pwrite only reads the buffer; the loop is shared with the reads.
  return Transfer(fd, Way::kWrite, const_cast<char*>(static_cast<const char*>(bytes)), size, offset, err);
}

int ForceFile(int fd) {
#if WANDRICK_HAVE_F_FULLFSYNC
  // macOS's fsync hands the data to the drive, which may hold it in its cache through
  // a power cut; F_FULLFSYNC waits until the drive has written it. A file system that
  // cannot do that says so, and fsync forces what it can.
  if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
  if (errno != EINVAL && errno != ENOTSUP && errno != ENOTTY) return errno;
#endif
  return ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
}

#if WANDRICK_HAVE_OFD_LOCKS
const int kSetLockCommand = F_OFD_SETLK, kGetLockCommand = F_OFD_GETLK;
#else
const int kSetLockCommand = F_SETLK, kGetLockCommand = F_GETLK;
#endif

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int ForceDirectoryOf(const std::string& path) {
  int fd = -1;
  FileKind found = FileKind::kNothing;
  const OpenRules rules = {.flags = O_RDONLY | O_DIRECTORY, .directory = true};
  if (int err = OpenUserFile(DirectoryOf(path), rules, fd, found)) return err;
  const int err = ForceFile(fd);
  ::close(fd);
  return err;
}

void RequireOpen(int fd, const Here& where) {
  if (fd < 0) RunTimeError(kErrorFileNotOpen, where);
}

// ---- Presence -------------------------------------------------------------------

bool FilePresent(const std::string& path) {
  const FileKind kind = KindOfName(path);
  return kind != FileKind::kNothing && kind != FileKind::kDirectory;
}
