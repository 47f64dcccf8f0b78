// The one way a file that may be hostile is opened: any name the user gives, or finds
// in a folder of theirs, may stand for a FIFO that never answers, a device that never
// ends, a directory or a link put there in its place.
#pragma once

#include <sys/types.h>

#include "console/text.h"

// What a name stands for.
// kForeignLink: a link another account made, which the link rule (file_access.h)
// never follows.
enum class FileKind { kNothing, kFile, kDirectory, kFifo, kDevice, kSocket, kLink, kForeignLink };

// "a file", "a directory", "a FIFO", "a device", "a socket", "a link", "a link another
// account made"; "nothing".
const char* KindWords(FileKind kind);

enum class Links { kFollowed, kRefused };

// What the name stands for, by one look that opens nothing: a link followed, or
// refused and then named as a link. A link another account made (file_access.h: the
// link rule) is never followed: it is kForeignLink. A path that cannot be handed to
// the system as it is (empty, or holding a NUL byte) names nothing.
FileKind KindOfName(const std::string& path, Links links = Links::kFollowed);

// What an opening takes besides a regular file, which it always takes.
struct OpenRules {
  int flags = 0;  // O_RDONLY, O_WRONLY or O_RDWR, with O_CREAT or O_DIRECTORY as wanted
  Links links = Links::kFollowed;
  bool fifo = false;          // a FIFO read or written as a stream: the opening waits for its
                              // other end, as any stream's does
  bool device = false;        // a device (a terminal, /dev/null)
  bool directory = false;     // a directory, for its names or for forcing it
  bool fifo_at_once = false;  // with `fifo`: a FIFO opened only when its other end is
                              // there already (ENXIO when not), never waited for
  mode_t mode = 0666;         // with O_CREAT: the most a new file gets, under the umask
};

// Opens `path` by the rules, close-on-exec, never waiting on what they refuse: the name
// is reached from its folder by the link rule (file_access.h), what it stands for is
// looked at there before the opening (a refused kind is never opened: opening a device
// may act on it), opened from the folder without following (a name turned into a link
// meanwhile is looked at again) and looked at again once open. `found` is what it stood
// for. Gives 0 with `fd` open for blocking reads and writes, or the errno: ENOENT for a
// path that names nothing or cannot be handed to the system; kErrnoForeignLink for a
// link another account made (`found` kForeignLink); EACCES for a kind the rules refuse, and
// for an existing file with no write bit opened for writing (root is refused too, as
// DOS refuses a read-only file to everybody); else the system's.
int OpenUserFile(const std::string& path, const OpenRules& rules, int& fd, FileKind& found);

// What a command without screens says of a failed opening: "it is a FIFO, not a file
// (DOS error 5)" for a kind refused, "a link another account made; nothing written" for
// such a link, else the C library's words and DOS's number.
std::string OpeningFaultWords(int err, FileKind found);
