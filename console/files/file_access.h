// What the record-file and text-file services share: the checks and system calls
// every opening, read, write and failure goes through. Internal to the file services.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <vector>

#include "console/files/file_opening.h"
#include "console/run_time_error.h"
#include "console/text.h"

// A path holding a NUL byte cannot be handed to the system unchanged: it names nothing.
bool ValidPath(const std::string& path);

// A file that no one may write is read-only, as on the PC: root, whom the system
// would let write it, is refused too.
bool ReadOnlyFile(const struct stat& st);

// A guarded operation on a file that is not open fails with error 103.
void RequireOpen(int fd, const Here& where = Here::current());

// Closes a descriptor that may be open and marks it closed.
void CloseQuietly(int& fd);

// ---- Names reached from their folder ---------------------------------------------------

// Others may write the folders the programs work in, so a name is followed only where
// it is the user's own, by the rule the kernel keeps for links in sticky folders: a
// link is followed when its owner is the running user or the owner of the folder that
// holds it. Every name is reached from a descriptor of its folder and looked at there
// (no link in the way is followed by the system), so nothing can be swapped between
// the look and the use.
bool LinkMayBeFollowed(const struct stat& link, const struct stat& folder);

// The last name of a path and the folder that holds it, open (for lookups only, where
// the system can open a folder so), close-on-exec.
struct PlacedName {
  int folder = -1;
  std::string name;   // one name, no "/": "." for a path that names a folder by a "/" at its end
  struct stat st {};  // what the name stands for, not followed; valid when `there`
  bool there = false;
  bool kernel_object = false;  // the name is the user's link to an object with no path (a
                               // pipe, by /dev/stdin): `st` is the object's, and only the
                               // system's following of the link reaches it
  PlacedName() = default;
  PlacedName(const PlacedName&) = delete;
  PlacedName& operator=(const PlacedName&) = delete;
  ~PlacedName();
};

// Walks `path` from the current folder (or the root) name by name: each folder opened
// from the one before without following, each link read where it lies and followed by
// the rule above, the last name's too when `links` is followed. 0, or the errno:
// kErrnoForeignLink for a link the rule refuses, ENOENT or ENOTDIR for a folder on the
// way that is missing or none, ELOOP past 40 links; a missing last name is no failure.
int PlaceName(const std::string& path, Links links, PlacedName& placed);

// Opens the folder a placed name lies in for listing or forcing. 0 or the errno.
int OpenPlacedFolder(const PlacedName& placed, int& fd);

// The names of the entries of the folder `fd` is open on, which it closes; false when
// it cannot be listed.
bool ListEntriesOf(int fd, std::vector<std::string>& entries);

// ---- Positioned transfers -------------------------------------------------------------

// The disk's unit of a write that lands whole or not at all, for the file services'
// own reckoning: a write cut by the file-size limit ends on one, and the undo file
// checksums records by them.
constexpr int kSectorSize = 512;

// Every offset is 64 bits, on 32-bit systems too: the build defines _FILE_OFFSET_BITS=64.
static_assert(sizeof(off_t) >= 8, "the file services need 64-bit offsets: build with _FILE_OFFSET_BITS=64");

// Reads up to `size` bytes at `offset`, as far as the file holds them. Gives the
// bytes read; `err` is 0 or the errno that stopped it.
size_t ReadAt(int fd, void* buffer, size_t size, off_t offset, int& err);

// Writes the bytes at `offset`. Gives the bytes written; `err` is 0 or the errno that
// stopped it, ENOSPC for a write the medium took nothing of.
size_t WriteAt(int fd, const void* bytes, size_t size, off_t offset, int& err);

// ---- Forcing to the disk ----------------------------------------------------------------

// Waits until what was written to the file is on the disk (where the system has
// F_FULLFSYNC, out of the drive's own cache too). 0 or the errno; a file that cannot be
// forced (a terminal, a pipe) says EINVAL and has nothing to force.
int ForceFile(int fd);

// The directory a path lies in: "." for a bare name.
std::string DirectoryOf(const std::string& path);

// Forces the directory that holds `path`, with the names made, renamed or removed in
// it, to the disk. 0 or the errno.
int ForceDirectoryOf(const std::string& path);

// ---- Locks ------------------------------------------------------------------------------

// The fcntl commands of every lock the file services take: open file description
// locks, each belonging to one opening, where the system has them; classic POSIX locks
// on the same bytes elsewhere (FreeBSD, macOS), which belong to the process. Those are
// sound here under the rule written beside the record-file locks (store/record_file.cpp).
// None of them waits: a wait is the caller's, told and to be ended.
extern const int kSetLockCommand;  // F_OFD_SETLK or F_SETLK
extern const int kGetLockCommand;  // F_OFD_GETLK or F_GETLK
