// What the record-file and text-file services share: the checks and system calls
// every opening, read, write and failure goes through. Internal to the file services.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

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
// sound here under the rule written beside the record-file locks (record_files.cpp).
extern const int kSetLockCommand;         // F_OFD_SETLK or F_SETLK
extern const int kSetLockWaitingCommand;  // F_OFD_SETLKW or F_SETLKW
extern const int kGetLockCommand;         // F_OFD_GETLK or F_GETLK

// ---- Failures ---------------------------------------------------------------------

// The run-time error for the errno of the system call that just failed.
[[noreturn]] void FailWithErrno(const Here& where);
