// The export's file: a regular file (or a new one) is replaced whole through the file
// services; anything else, a terminal or a pipe, is written as it stands.

#include "editor/export_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "console/files/temporary_files.h"

int OpenExportFile(ExportFile& file, const std::string& path, mode_t new_mode) {
  file = ExportFile{};
  file.target = FindNameOfPath(path);
  if (file.target.found == NameLookup::Found::kSeveral) return EEXIST;
  const std::string& name = file.target.path;
  file.kind = KindOfName(name);
  if (file.kind != FileKind::kFile && file.kind != FileKind::kNothing) {
    // A stream, written as it stands: a FIFO only when its reader is there already, as
    // an export run by cron must never wait for one that does not come.
    file.direct = true;
    int fd = -1;
    const OpenRules rules = {.flags = O_WRONLY, .fifo = true, .device = true, .fifo_at_once = true};
    if (int err = OpenUserFile(name, rules, fd, file.kind)) return err;
    file.terminal = ::isatty(fd) == 1;
    file.out = ::fdopen(fd, "w");
    if (!file.out) {
      const int err = errno;
      ::close(fd);
      return err;
    }
    return 0;
  }
  // What killed runs left beside the export, of this name or (told by their check) any:
  // this run holds no temporary of its own yet.
  RemoveLeftoverReplacements(name);
  RemoveEveryLeftoverTemporaryBeside(name);
  if (int err = BeginFileReplacement(file.replacement, name, true, new_mode)) return err;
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

std::string ExportOpenProblem(const ExportFile& file, const std::string& shown, int err) {
  if (err == ENXIO && file.kind == FileKind::kFifo)
    return shown +
           ": it is a FIFO that nothing reads; an export waits for no reader, so nothing was exported: start "
           "its reader first, or give a file name";
  if (file.target.found != NameLookup::Found::kSeveral)
    return shown + ": cannot write it: " + OpeningFaultWords(err, file.kind);
  std::vector<std::string> names;
  for (const std::string& n : file.target.variants) names.push_back(Printable(n));
  return shown + ": several names for it in " + Printable(PlaceOfSeveralNames(file.target)) +
         " differ only in case: " + ListInWords(names, ", ") +
         "; DOS would read either, so nothing was exported: keep one of them";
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
