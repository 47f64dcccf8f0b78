// The file an export writes: a new file beside the one named, renamed over it once it
// is complete and on the disk, so a failed export leaves the old file as it was. A
// name that is no regular file (a terminal, a pipe, /dev/stdout) is written directly.
#pragma once

#include <cstdio>

#include "console/files/file_services.h"
#include "console/text.h"

struct ExportFile {
  FileReplacement replacement;  // unused when the name is written directly
  bool direct = false;
  std::FILE* out = nullptr;
};

// Gives 0 or the errno. A file no one may write is refused (EACCES), for root too.
int OpenExportFile(ExportFile& file, const Text& path);
// Renames the new file, complete and forced to the disk, over the old one. 0 or the
// errno; either way the export file is closed.
int FinishExportFile(ExportFile& file);
// Closes and removes the new file: the old one stays as it was.
void AbandonExportFile(ExportFile& file);
