// A file replaced whole, all or nothing across a crash, through a new file renamed over it.
#pragma once

#include <sys/types.h>

#include "console/files/held_signals.h"
#include "console/text.h"

// A file replaced all or nothing: the new content goes to a temporary file made beside
// it (temporary_files.h: an 8.3 name such as "3AQ7K2E1.WDK", held by a lock while it is
// open), with the old one's mode, owner and group; that file is forced to the disk and
// renamed over the old one, and the directory is forced, each from the folder's
// descriptor. A link is followed by the link rule (file_access.h: one another account
// made gives kErrnoForeignLink, and nothing is made) and the file it names replaced,
// also one that names no file yet. Every signal that can wait waits from the making of
// the new file to its rename or removal, so none of them leaves it behind; a kill can,
// and the next RemoveLeftoverReplacements takes it.
struct FileReplacement {
  int folder = -1;        // the folder of the file replaced, open for lookups
  std::string name;       // the file replaced, in that folder
  std::string temporary;  // the new file, in that folder; "" once renamed or removed
  int fd = -1;            // the new file, open for writing its content
  mode_t mode = 0600;     // the mode it takes at its rename (until then it carries the temporaries' mark)
  HeldSignals held;
};

// 0 or the errno. A file no one may write gives EACCES, for root too, and so does one
// that is no regular file; a missing one gives ENOENT, unless `may_create`: then the
// new file gets the permission bits of `new_mode` that the umask lets through (the
// file it is made from: an export gets no more than the data file's).
int BeginFileReplacement(FileReplacement& r, const std::string& path, bool may_create, mode_t new_mode = 0666);
// The content written to r.fd: forced, renamed over the old file, the directory
// forced. 0 or the errno; on a failure the new file goes and the old one stays.
int FinishFileReplacement(FileReplacement& r);
// The new file removed, the old one as it was.
void AbandonFileReplacement(FileReplacement& r);

// Removes what killed replacements of `path` left beside it: the temporaries no running
// program holds, and the new files of earlier versions ("NAME.new-XXXXXX"). A sweep
// never acts through a link: where `path` is one, nothing is removed, neither beside
// it nor in the folder behind it. Quiet. Never called while this program replaces that
// file.
void RemoveLeftoverReplacements(const std::string& path);
