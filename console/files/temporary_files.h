// Temporary files: the one name pattern every file written aside and renamed into
// place uses, and the sweep that removes what a killed program left of them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>

#include "console/text.h"

// A temporary file for `path` lies beside it under an 8.3 name that DOS shows as it
// is, so that even a stray one reads as ours in a listing: the first character of the
// name's stem in DOS capitals, one letter or digit that stands for the whole name, four
// letters and digits drawn at random (some 1.7 million names, which no set of names
// planted beside it can use up), two that check the six before (a hash of them: a
// name a user gave carries it once in 1,296 by chance) and ".WDK" ("TW0QX77N.WDK"
// beside "trivia.und"). The check is in the name, made whole with the file by one
// O_EXCL create, so a kill at any point leaves it: a sweep that does not know the
// file a temporary stands for still tells ours by it, together with the mark the same
// create gives it: the sticky bit, which means nothing on a regular file here and which
// no user's file carries by chance. Its maker clears the mark (`ClearTemporaryMark`)
// just before it renames the temporary into place. Where the file system keeps no such
// bit (FAT, or a system that refuses it on files), a sweep that knows not the name
// leaves the temporary to the one that does.
//
// A temporary is held by a lock on it for as long as its maker keeps it open; one
// whose lock can be taken is a leftover. On a file system that keeps no locks, one
// that no process has open is a leftover (its maker keeps it open from the making to
// the rename, and a killed maker has nothing open): told by /proc on Linux, and only
// where every process can be looked into (as root, typically); where that cannot be
// told (another account's process hidden, no /proc, another system) it is kept.

// The mark every temporary is made with, and its clearing: the temporary's mode
// becomes `mode`; 0 or the errno.
inline constexpr mode_t kTemporaryMark = S_ISVTX;
int ClearTemporaryMark(int fd, mode_t mode);
// The temporary's permission bits set to `mode`'s, the mark kept where the system takes it.
int MarkTemporary(int fd, mode_t mode);

// Makes a new temporary for `path` (its folder reached by the link rule, the name
// itself never followed), created exclusively with mode 0600 and held, and gives its
// name (with the path's folder part) and descriptor. 0 or the errno: EEXIST only when
// a hundred names drawn at random were all taken.
int MakeTemporaryBeside(const std::string& path, std::string& temporary, int& fd);
// The same in the folder `folder` is open on, for the file `name` there, with the most
// mode `mode` under the umask; `temporary` is the bare name.
int MakeTemporaryIn(int folder, const std::string& name, mode_t mode, std::string& temporary, int& fd);

// Removes every leftover temporary for `path`: entries beside it of the pattern for
// its name (or an earlier version's) that are regular files no running program holds,
// never followed. Quiet; a directory that cannot be listed, or a file system that keeps
// no locks where no one can tell a leftover (above), leaves them. Called before a temporary
// for `path` is made, never while the caller itself holds one for it (a lock of this
// process does not keep it out).
void RemoveLeftoverTemporaries(const std::string& path);
// The same in the folder `folder` is open on, for the file `name` there.
void RemoveLeftoverTemporariesIn(int folder, const std::string& name);
// Removes, beside `path`, every leftover temporary of this version whatever file it
// stands for (told by the check in its name), and those of earlier versions for `path`
// itself. For a start, before this process makes any temporary there: a lock of this
// process, where locks are classic, does not keep its own temporaries out.
void RemoveEveryLeftoverTemporaryBeside(const std::string& path);

// The name a temporary for `path` would have with the random part drawn from `random`,
// and whether an entry's name is one of the pattern for `path`.
std::string TemporaryName(const std::string& path, std::uint64_t random);
bool IsTemporaryFor(const std::string& path, const std::string& entry_name);
// Whether an entry's name carries the check of this version's temporaries.
bool IsTemporaryOfAnyFile(const std::string& entry_name);
