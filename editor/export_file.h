// The file an export writes: a new file beside the one named, renamed over it once it
// is complete and on the disk, so a failed export leaves the old file as it was. A
// name that is a character device (a terminal, /dev/null) is written directly, and so
// is a FIFO whose reader is there already (one without is refused at once: no export
// waits for a reader); a directory, a socket, a block device and a link another
// account made are refused.
// The name is the one DOS reads: an entry of it in any case (Q.TXT for q.txt, made
// under DOS) is the one replaced, its case kept, and names that differ only in case
// are refused, since DOS would read either.
#pragma once

#include <sys/types.h>

#include <cstdio>

#include "console/files/file_names.h"
#include "console/files/file_services.h"
#include "console/text.h"

struct ExportFile {
  NameLookup target;                   // the name written: as given, or the one of it in another case
  FileKind kind = FileKind::kNothing;  // what the name stood for
  FileReplacement replacement;         // unused when the name is written directly
  bool direct = false;
  bool terminal = false;  // written directly, to a terminal
  std::FILE* out = nullptr;
};

// Gives 0 or the errno. A file no one may write is refused (EACCES), for root too;
// names that differ only in case give EEXIST, `target` naming them; a FIFO that no
// reader holds open gives ENXIO. A new file gets the permission bits of `new_mode` (the
// data file's) that the umask lets through. What killed exports left beside the file
// is removed first.
int OpenExportFile(ExportFile& file, const std::string& path, mode_t new_mode);
// What a refused opening says, after "wdkedit: ": "q.txt: cannot write it: ...".
std::string ExportOpenProblem(const ExportFile& file, const std::string& shown, int err);
// Renames the new file, complete and forced to the disk, over the old one. 0 or the
// errno; either way the export file is closed.
int FinishExportFile(ExportFile& file);
// Closes and removes the new file: the old one stays as it was.
void AbandonExportFile(ExportFile& file);
