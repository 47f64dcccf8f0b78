// The installer: its screens (the menu, the registration of the module with the host
// game, the pauses they share), its commands without screens, and the host list and
// registry lines that both work on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_services.h"
#include "console/files/file_names.h"
#include "console/files/file_services.h"

// The marker in the current directory: its presence means the module is registered.
inline const Text kMarkerFileName = "wkins.dat";
// The host's list of add-on modules, in the host directory the user types.
inline const Text kHostListName = "3rdparty.dat";
// The exit status when the installer refuses to write: a fixed name there in several
// cases, text behind an early end-of-file mark of the host list, a directory DOS
// cannot name or open; without screens also no host list, a file operation that
// failed, and for --status a state it cannot tell.
constexpr int kStatusRefused = 1;
// --status: the module not installed, or only in part (the marker or a registration
// alone), as a service's status command says it.
constexpr int kStatusNotInstalled = 3;

// What Enter alone gives at each prompt.
inline const Text kDefaultModuleDir = "c:\\vorn\\wdk";
inline const Text kDefaultHostDir = "c:\\vorn";

// ---- Registry lines (registry_lines.cpp) -----------------------------------------------

// Line 2: the module's name with colour codes, as the host game shows it.
inline const Text kRegistryName = "`0T`2he `0W`2andrick";

// A typed directory as DOS must read it: on a mapped drive a "/" is DOS's "\".
Text DosDirectory(const DriveMap& drives, const Text& typed);

// The module program's DOS path, "<module directory>\wandrick": a typed trailing
// backslash is not doubled.
Text ModuleProgram(const DriveMap& drives, const Text& module_dir);
// Line 1: the module program, " * ", the host directory.
Text RegistryLine(const DriveMap& drives, const Text& module_dir, const Text& host_dir);

// True when DOS takes the two paths for the same: case, "/" for "\", doubled and
// trailing backslashes make no difference.
bool SameDosPath(const Text& a, const Text& b);

// A pair of registry lines in a host list: a line 1 that names the module program,
// directly followed by the name line.
struct Registration {
  size_t begin = 0, end = 0;   // the bytes of both lines, their line ends included
  std::int64_t first_line = 0; // the number of line 1 in the list, from 1
  Text game_dir;               // the host directory line 1 names
  std::vector<Text> lines;     // both lines, without their ends
};
// Every pair for the module directory, in the list's order, also behind an end-of-file
// mark (where an earlier installer may have put them).
std::vector<Registration> FindRegistrations(std::string_view bytes, const DriveMap& drives, const Text& module_dir);
// The list without them: every other byte as it was.
std::string WithoutRegistrations(std::string_view bytes, const std::vector<Registration>& registrations);
// The number of the line that holds byte `offset` of the list, counted from 1 by line feeds.
std::int64_t LineNumberAt(std::string_view bytes, size_t offset);

// ---- The host list (host_list.cpp) -----------------------------------------------------

// The host list as both ways of installing find it: the drive map, names in any case,
// and whether DOS would read what is appended.
struct HostList {
  enum class State {
    kReady,           // there, and lines appended to it are read by DOS
    kMissing,         // no such file: `lookup.path` is where it was looked for
    kSeveralNames,    // a name of the path in several cases: `lookup` names them
    kTextAfterMark,   // an early end-of-file mark with text after it: `mark`
    kUnreadable,      // there but not read: `err` (EACCES for a FIFO, a device...)
  };
  State state = State::kMissing;
  NameLookup lookup;
  std::string bytes;  // kReady and kTextAfterMark: the whole file
  EndOfFileMark mark;
  int err = 0;
};

// Looks for "3rdparty.dat" in the typed host directory and reads it, never waiting on
// one that is no regular file.
HostList FindHostList(const DriveMap& drives, const Text& host_dir);

// Registry line 1 and the name line appended to the list by the append rules, and
// the marker made with "ok"; both guarded, each on the disk when it returns.
void AppendRegistryLines(const Text& list_path, const Text& line1);
void CreateMarker(const Text& marker_path);

// The letter of a typed host directory that no --drive maps, and what to give for
// it, to follow a sentence that names the directory; "" when it has no such letter.
Text DriveHint(const DriveMap& drives, const Text& host_dir);

// Where an early end-of-file mark stands and how much follows it:
// "at byte 41 of 300, on line 3, with 259 bytes after it".
Text MarkPlace(const HostList& list);

// The interactive installer says the drive hint of its last failure screen on
// standard error after its end ("" once a later installation found its list).
void NoteDriveHint(const Text& hint);

// ---- What DOS can reach (dos_paths.cpp) --------------------------------------------------

// The longest line the game reads of its list.
constexpr size_t kLongestListLine = 255;

// Why DOS cannot reach a typed directory, and what to do, in words for a message:
// `what` is "" when nothing keeps it.
struct DosPathRefusal {
  Text what, todo;
};
// The first of the two typed directories DOS cannot name or open (drive-relative, a
// name that is no DOS name, a name the emulator makes up, too long) on a mapped drive;
// `typed` is the directory at fault.
DosPathRefusal DosPathRefusalFor(const DriveMap& drives, const Text& module_dir, const Text& host_dir, Text& typed);
// Line 1 longer than the game reads.
DosPathRefusal LongLineRefusal(const Text& line1);
// Only the drive-relative form, for the commands that do not write registrations.
DosPathRefusal DriveRelativeRefusal(const DriveMap& drives, const Text& typed);

// ---- Without screens (install_command.cpp) ---------------------------------------------

// What --install, --uninstall and --status are told: the directories as at the
// prompts, the drive map, and whether to write at all.
struct CommandRequest {
  Text module_dir = kDefaultModuleDir;
  Text host_dir = kDefaultHostDir;
  DriveMap drives;
  bool dry_run = false;
};

// Where their one line goes: what was done to `out`, a problem to `err`.
struct CommandStreams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// The exit statuses: 0 done, or so already; kStatusRefused when nothing was written
// (a problem, or a file operation that failed: said on `err` as "wdkins: PATH: what is
// wrong", with the DOS error number where there is one). A report that cannot reach
// `out` is told on `err`, and changes no status.

// The module installed: the marker and a registration of the module directory in the
// host list, each made where it is missing.
int InstallCommand(const CommandRequest& request, const CommandStreams& streams);
// Every registration of the module directory out of the host list, the list replaced
// all or nothing, then the marker erased.
int UninstallCommand(const CommandRequest& request, const CommandStreams& streams);
// Writes nothing: whether the marker is there and which registrations the list holds.
// 0 installed (both), kStatusNotInstalled for neither or one alone, kStatusRefused
// when it cannot be told.
int StatusCommand(const CommandRequest& request, const CommandStreams& streams);

// ---- The menu (installer_menu.cpp) -----------------------------------------------------

// The menu loop; returns when the program is to end. `drives` says which directory
// of this machine stands for each DOS drive in a typed directory.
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
// A fixed name found in several cases: where they lie and the names, then the end of
// the program with kStatusRefused, nothing written.
[[noreturn]] void EndWithSeveralNames(const NameLookup& lookup);
// Text after an early end-of-file mark of the host list in `host_dir`: where the mark
// stands, what it means, what to do; then the end with kStatusRefused, nothing written.
[[noreturn]] void EndWithTextAfterMark(const HostList& list, const Text& host_dir);
// A typed directory DOS cannot reach (or, `typed` empty, a line 1 too long): what and
// what to do; then the end with kStatusRefused, nothing written.
[[noreturn]] void EndWithDosPathRefusal(const Text& typed, const DosPathRefusal& refusal);
