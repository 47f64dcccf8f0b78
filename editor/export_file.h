// The file an export writes: a new file beside the one named, renamed over it once it
// is complete and on the disk, so a failed export leaves the old file as it was. A
// name that is no regular file (a terminal, a pipe, /dev/stdout) is written directly.
#pragma once

#include <cstdio>

#include "console/file_services.h"
#include "console/text.h"

struct ExportFile {
  Text path;       // the file the export stands for (a link's target)
  Text temporary;  // the new file beside it; empty when `path` is written directly
  std::FILE* out = nullptr;
  HeldSignals held;  // an ending signal waits until the new file is renamed or gone
};

// Gives 0 or the errno. A file no one may write is refused (EACCES), for root too.
int OpenExportFile(ExportFile& file, const Text& path);
// Forces the new file to the disk and renames it over the old one. 0 or the errno;
// either way the export file is closed.
int FinishExportFile(ExportFile& file);
// Closes and removes the new file: the old one stays as it was.
void AbandonExportFile(ExportFile& file);
