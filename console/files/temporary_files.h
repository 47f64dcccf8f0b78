// Temporary files: the one name pattern every file written aside and renamed into
// place uses, and the sweep that removes what a killed program left of them.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "console/text.h"

// A temporary file for `path` lies beside it under an 8.3 name that DOS shows as it
// is, so that even a stray one reads as ours in a listing: the first two characters of
// the name's stem in DOS capitals, one letter or digit that stands for the whole name,
// five or more letters and digits drawn at random (some sixty million names, which no
// set of names planted beside it can use up) and ".WDK" ("TRE0QX7K.WDK" beside
// "trivia.und"). A temporary is held by a lock on it for as long as its maker keeps it
// open; one whose lock can be taken is a leftover.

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
// no locks (no one can tell a leftover there), leaves them. Called before a temporary
// for `path` is made, never while the caller itself holds one for it (a lock of this
// process does not keep it out).
void RemoveLeftoverTemporaries(const std::string& path);
// The same in the folder `folder` is open on, for the file `name` there.
void RemoveLeftoverTemporariesIn(int folder, const std::string& name);

// The name a temporary for `path` would have with the random part drawn from `random`,
// and whether an entry's name is one of the pattern for `path`.
std::string TemporaryName(const std::string& path, std::uint64_t random);
bool IsTemporaryFor(const std::string& path, const std::string& entry_name);
