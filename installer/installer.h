// The installer's screens: the menu, the registration of the module with the host
// game, and the pauses they share.
#pragma once

#include "console/console_services.h"
#include "console/file_names.h"
#include "console/file_services.h"

// The marker in the current directory: its presence means the module is registered.
inline const Text kMarkerFileName = "wkins.dat";
// The host's list of add-on modules, in the host directory the user types.
inline const Text kHostListName = "3rdparty.dat";
// The exit status when a fixed name is there in several cases and none is exact.
constexpr int kStatusSeveralNames = 1;

// The menu loop; returns when the program is to end. `drives` says which directory
// of this machine stands for each DOS drive in a typed host directory.
void InstallerMenu(const DriveMap& drives);
// "<Press Any Key>", then one typed line, discarded.
void PressAnyKeyPause();

// Whether a marker of any case is in the current directory.
bool MarkerPresent();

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
// the program with kStatusSeveralNames, nothing written.
[[noreturn]] void EndWithSeveralNames(const NameLookup& lookup, const Text& where);
