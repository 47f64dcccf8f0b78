// What keeps DOS from a typed directory on a mapped drive, in words for a message.
#pragma once

#include <cstddef>

#include "console/files/file_names.h"
#include "console/text.h"

// The longest line the game reads of its list.
constexpr size_t kLongestListLine = 255;

// Why DOS cannot reach a typed directory, and what to do, in words for a message:
// `what` is "" when nothing keeps it.
struct DosPathRefusal {
  std::string what, todo;
};
// The first of the two typed directories DOS cannot name or open (drive-relative, a
// name that is no DOS name or a device's, a name the emulator makes up, too long) on
// a mapped drive, or, the module's, cannot change into (not there, no folder, in
// several cases); with a drive mapped, also one of this machine, and a module
// directory on a letter no --drive maps. `typed` is the directory at fault.
DosPathRefusal DosPathRefusalFor(const DriveMap& drives, const std::string& module_dir, const std::string& host_dir,
                                 std::string& typed);
// Line 1 longer than the game reads.
DosPathRefusal LongLineRefusal(const std::string& line1);
// Only the drive-relative form, for the commands that do not write registrations.
DosPathRefusal DriveRelativeRefusal(const DriveMap& drives, const std::string& typed);
