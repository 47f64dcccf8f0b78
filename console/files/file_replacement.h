// A file replaced whole, all or nothing across a crash, through a new file renamed over it.
#pragma once

#include "console/files/held_signals.h"
#include "console/text.h"

// A file replaced all or nothing: the new content goes to a temporary file made beside
// it (temporary_files.h: an 8.3 name such as "3RDP4A1C.WDK", held by a lock while it is
// open), with the old one's mode and owner; that file is forced to the disk and renamed
// over the old one, and the directory is forced. A link is followed and the file it
// names replaced, also one that names no file yet. Every signal that can wait waits
// from the making of the new file to its rename or removal, so none of them leaves it
// behind; a kill can, and the next RemoveLeftoverReplacements takes it.
struct FileReplacement {
  std::string path;       // the file replaced
  std::string temporary;  // the new file; "" once renamed or removed
  int fd = -1;            // the new file, open for writing its content
  HeldSignals held;
};

// 0 or the errno. A file no one may write gives EACCES, for root too, and so does one
// that is no regular file; a missing one gives ENOENT, unless `may_create`: then the
// new file gets the mode a new file gets.
int BeginFileReplacement(FileReplacement& r, const std::string& path, bool may_create);
// The content written to r.fd: forced, renamed over the old file, the directory
// forced. 0 or the errno; on a failure the new file goes and the old one stays.
int FinishFileReplacement(FileReplacement& r);
// The new file removed, the old one as it was.
void AbandonFileReplacement(FileReplacement& r);

// Removes what killed replacements of `path` (a link followed) left beside it: the
// temporaries no running program holds, and the new files of earlier versions
// ("NAME.new-XXXXXX"). Quiet. Never called while this program replaces that file.
void RemoveLeftoverReplacements(const std::string& path);
