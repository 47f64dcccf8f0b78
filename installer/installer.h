// The installer's screens: the menu, the registration of the module with the host
// game, and the pauses they share; the host list and the registry lines they write.
#pragma once

#include <cstdint>
#include <string>

#include "console/console_services.h"
#include "console/file_names.h"
#include "console/file_services.h"

// The marker in the current directory: its presence means the module is registered.
inline const Text kMarkerFileName = "wkins.dat";
// The host's list of add-on modules, in the host directory the user types.
inline const Text kHostListName = "3rdparty.dat";
// The exit status when the installer refuses to write: a fixed name there in several
// cases, or text behind an early end-of-file mark of the host list.
constexpr int kStatusRefused = 1;

// What Enter alone gives at each prompt.
inline const Text kDefaultModuleDir = "c:\\vorn\\wdk";
inline const Text kDefaultHostDir = "c:\\vorn";

// ---- Registry lines (registry_lines.cpp) -----------------------------------------------

// Line 2: the module's name with colour codes, as the host game shows it.
inline const Text kRegistryName = "`0T`2he `0W`2andrick";

// A typed directory as DOS must read it: on a mapped drive a "/" is DOS's "\".
Text DosDirectory(const DriveMap& drives, const Text& typed);

// Line 1: the module program's DOS path, " * ", the host directory. A typed trailing
// backslash is not doubled.
Text RegistryLine(const DriveMap& drives, const Text& module_dir, const Text& host_dir);

// "1 byte", "2 bytes": the count and the noun that fits it.
Text Count(std::int64_t n, const char* one, const char* many);

// ---- The host list (host_list.cpp) -----------------------------------------------------

// The host list as both ways of installing find it: the drive map, names in any case,
// and whether DOS would read what is appended.
struct HostList {
  enum class State {
    kReady,           // there, and lines appended to it are read by DOS
    kMissing,         // no such file: `lookup.path` is where it was looked for
    kSeveralNames,    // a name of the path in several cases: `lookup` names them
    kTextAfterMark,   // an early end-of-file mark with text after it: `mark`
  };
  State state = State::kMissing;
  NameLookup lookup;
  std::string bytes;  // kReady and kTextAfterMark: the whole file
  EndOfFileMark mark;
};

// Looks for "3rdparty.dat" in the typed host directory and reads it. A file that
// cannot be read ends the program with the run-time error report.
HostList FindHostList(const DriveMap& drives, const Text& host_dir);

// The letter of a typed host directory that no --drive maps, and what to give for
// it, to follow a sentence that names the directory; "" when it has no such letter.
Text DriveHint(const DriveMap& drives, const Text& host_dir);

// Where an early end-of-file mark stands and how much follows it:
// "at byte 41 of 300, on line 3, with 259 bytes after it".
Text MarkPlace(const HostList& list);

// The interactive installer says the drive hint on standard error once it has ended
// and given the terminal back: noted at the failure screen, said by SayDriveHintAtEnd.
void NoteDriveHint(const Text& hint);
const Text& NotedDriveHint();
void SayDriveHintAtEnd();  // for std::atexit

// ---- The menu (installer_menu.cpp) -----------------------------------------------------

// The menu loop; returns when the program is to end. `drives` says which directory
// of this machine stands for each DOS drive in a typed host directory.
void InstallerMenu(const DriveMap& drives);
// "<Press Any Key>", then one typed line, discarded.
void PressAnyKeyPause();

// Whether a marker of any case is in the current directory.
bool MarkerPresent();

// ---- Registration (install_module.cpp, install_screens.cpp) -----------------------------

// The menu's "I" while the module is not registered: prompts, confirmation, the
// registry lines, the marker, the closing screens.
void InstallModule(const DriveMap& drives);
// "<Simply The finest>" and a line end, then one typed line, discarded.
void SloganPause();
// The author's sign-off beside the sign row of the success screen, then one typed line.
void SignOffPause();

// The two closing screens of InstallModule.
void ShowSuccessScreen(const Text& module_dir, const Text& host_dir);
void ShowFailureScreen(const Text& host_dir);
// A fixed name found in several cases where `where` says: the names, then the end of
// the program with kStatusRefused, nothing written.
[[noreturn]] void EndWithSeveralNames(const NameLookup& lookup, const Text& where);
// Text after an early end-of-file mark of the host list in `host_dir`: where the mark
// stands, what it means, what to do; then the end with kStatusRefused, nothing written.
[[noreturn]] void EndWithTextAfterMark(const HostList& list, const Text& host_dir);
