// Temporary files: the one name pattern every file written aside and renamed into
// place uses, and the sweep that removes what a killed program left of them.
#pragma once

#include "console/text.h"

// A temporary file for `path` lies beside it under an 8.3 name that DOS shows as it
// is, so that even a stray one reads as ours in a listing: the first four characters
// of the name's stem in DOS capitals, two hex digits that stand for the whole name,
// two that tell one temporary from another, and ".WDK" ("TRIV3A07.WDK" beside
// "trivia.und"). A temporary is held by a lock on it for as long as its maker keeps
// it open; one whose lock can be taken is a leftover.

// Makes a new temporary for `path`, created exclusively with mode 0600 and held, and
// gives its name and descriptor. 0 or the errno.
int MakeTemporaryBeside(const std::string& path, std::string& temporary, int& fd);

// Removes every leftover temporary for `path`: entries beside it of the pattern for
// its name that are regular files no running program holds. Quiet; a directory that
// cannot be listed, or a file system that keeps no locks (no one can tell a leftover
// there), leaves them. Called before a temporary for `path` is made, never while the
// caller itself holds one for it (a lock of this process does not keep it out).
void RemoveLeftoverTemporaries(const std::string& path);

// The name a temporary for `path` would have with `tag` (0 to 255) as its last two
// hex digits, and whether an entry's name is one of the pattern for `path`.
std::string TemporaryName(const std::string& path, unsigned tag);
bool IsTemporaryFor(const std::string& path, const std::string& entry_name);
