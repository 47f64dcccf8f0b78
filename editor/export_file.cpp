// The export's file: made beside the one named with the old one's mode and owner,
// forced to the disk, then renamed over it and the directory forced.

#include "editor/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

Text DirectoryOf(const Text& path) {
  const size_t slash = path.rfind('/');
  if (slash == Text::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a name stands for: a link's target where it has one.
Text FileBehind(const Text& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? Text(resolved) : path;
}

int ForceDirectoryOf(const Text& path) {
  int fd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return err;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int OpenExportFile(ExportFile& file, const Text& path) {
  file = ExportFile{};
  if (path.empty() || path.find('\0') != Text::npos) return ENOENT;
  file.path = FileBehind(path);
  struct stat st;
  const bool exists = ::stat(file.path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    file.out = std::fopen(file.path.c_str(), "w");
    return file.out ? 0 : errno;
  }
  if (exists && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;  // read-only, as on the PC
  Text pattern = file.path + ".wdkedit-XXXXXX";
  file.held = HoldSignals();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    const int err = errno;
    LetSignalsIn(file.held);
    return err;
  }
  file.temporary = pattern;
  // The new file takes the old one's place: its mode and, where it may, its owner.
  if (exists) {
    (void)::fchmod(fd, st.st_mode & 07777);
    if (::geteuid() == 0) (void)!::fchown(fd, st.st_uid, st.st_gid);
  } else {
    (void)::fchmod(fd, NewFileMode());
  }
  file.out = ::fdopen(fd, "w");
  if (!file.out) {
    const int err = errno;
    ::close(fd);
    AbandonExportFile(file);
    return err;
  }
  return 0;
}

int FinishExportFile(ExportFile& file) {
  int err = std::fflush(file.out) == 0 ? 0 : errno;
  if (!err && !file.temporary.empty() && ::fsync(::fileno(file.out)) != 0) err = errno;
  if (std::fclose(file.out) != 0 && !err) err = errno;
  file.out = nullptr;
  if (file.temporary.empty()) return err;
  if (!err && ::rename(file.temporary.c_str(), file.path.c_str()) != 0) err = errno;
  if (err) {
    AbandonExportFile(file);
    return err;
  }
  file.temporary.clear();
  err = ForceDirectoryOf(file.path);
  LetSignalsIn(file.held);
  return err;
}

void AbandonExportFile(ExportFile& file) {
  if (file.out) std::fclose(file.out);
  file.out = nullptr;
  if (file.temporary.empty()) return;
  ::unlink(file.temporary.c_str());
  file.temporary.clear();
  LetSignalsIn(file.held);
}
