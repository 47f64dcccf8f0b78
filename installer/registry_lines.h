// The module's two registry lines: made from the typed directories as DOS reads them,
// and found in a host list or taken out of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/file_names.h"
#include "console/text.h"

// Line 2: the module's name with colour codes, as the host game shows it.
inline const std::string kRegistryName = "`0T`2he `0W`2andrick";

// A typed directory as DOS must read it: on a mapped drive a "/" is DOS's "\".
std::string DosDirectory(const DriveMap& drives, const std::string& typed);

// The module program's DOS path, "<module directory>\wandrick": a typed trailing
// backslash is not doubled.
std::string ModuleProgram(const DriveMap& drives, const std::string& module_dir);
// Line 1: the module program, " * ", the host directory.
std::string RegistryLine(const DriveMap& drives, const std::string& module_dir, const std::string& host_dir);

// True when DOS takes the two paths for the same: case, "/" for "\", doubled and
// trailing backslashes make no difference.
bool SameDosPath(const std::string& a, const std::string& b);

// A pair of registry lines in a host list: a line 1 that names the module program,
// directly followed by the name line.
struct Registration {
  size_t begin = 0, end = 0;       // the bytes of both lines, their line ends included
  std::int64_t first_line = 0;     // the number of line 1 in the list, from 1
  std::string game_dir;            // the host directory line 1 names
  std::vector<std::string> lines;  // both lines, without their ends
  bool behind_mark = false;        // after the list's first Ctrl-Z: DOS never reads it
};
// Every pair for the module directory, in the list's order, also behind an end-of-file
// mark (where an earlier installer may have put them): only those before it count as
// registrations for the game.
std::vector<Registration> FindRegistrations(std::string_view bytes, const DriveMap& drives,
                                            const std::string& module_dir);
// A line 1 of the module directory as the last line of `readable` (what DOS reads of
// the list), with no name line after it: `first_line` 0 when there is none.
Registration FindLoneLine1AtEnd(std::string_view readable, const DriveMap& drives, const std::string& module_dir);
// Those DOS reads, before the list's first end-of-file mark.
std::vector<Registration> ReadByDos(const std::vector<Registration>& registrations);
// The list without them: every other byte as it was.
std::string WithoutRegistrations(std::string_view bytes, const std::vector<Registration>& registrations);
// The number of the line that holds byte `offset` of the list, counted from 1 by line feeds.
std::int64_t LineNumberAt(std::string_view bytes, size_t offset);
