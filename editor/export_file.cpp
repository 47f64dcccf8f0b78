// The export's file: a regular file (or a new one) is replaced whole through the file
// services; anything else, a terminal or a pipe, is written as it stands.

#include "editor/export_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int OpenExportFile(ExportFile& file, const Text& path) {
  file = ExportFile{};
  struct stat st;
  if (!path.empty() && path.find('\0') == Text::npos && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    file.direct = true;
    file.out = std::fopen(path.c_str(), "w");
    return file.out ? 0 : errno;
  }
  if (int err = BeginFileReplacement(file.replacement, path, true)) return err;
  // The stream writes through a descriptor of its own, so that closing it leaves the
  // replacement's open for forcing.
  const int fd = ::dup(file.replacement.fd);
  file.out = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
  if (!file.out) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    AbandonFileReplacement(file.replacement);
    return err;
  }
  return 0;
}

int FinishExportFile(ExportFile& file) {
  int err = std::fflush(file.out) == 0 ? 0 : errno;
  if (std::fclose(file.out) != 0 && !err) err = errno;
  file.out = nullptr;
  if (file.direct) return err;
  if (err) {
    AbandonFileReplacement(file.replacement);
    return err;
  }
  return FinishFileReplacement(file.replacement);
}

void AbandonExportFile(ExportFile& file) {
  if (file.out) std::fclose(file.out);
  file.out = nullptr;
  if (!file.direct) AbandonFileReplacement(file.replacement);
}
