// The installer's screens: the menu (installer_menu.cpp), the registration of the
// module at its prompts (install_module.cpp), and the pauses and closing screens both
// show (install_screens.cpp).
#pragma once

#include "console/files/file_names.h"
#include "console/text.h"
#include "installer/dos_paths.h"
#include "installer/host_list.h"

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
void ShowSuccessScreen(const std::string& module_dir, const std::string& host_dir);
void ShowFailureScreen(const std::string& host_dir);
// A fixed name found in several cases: where they lie and the names, then the end of
// the program with kStatusRefused, nothing written.
[[noreturn]] void EndWithSeveralNames(const NameLookup& lookup);
// Text after an early end-of-file mark of the host list in `host_dir`: where the mark
// stands, what it means, what to do; then the end with kStatusRefused, nothing written.
[[noreturn]] void EndWithTextAfterMark(const HostList& list, const std::string& host_dir);
// A typed directory DOS cannot reach (or, `typed` empty, a line 1 too long): what and
// what to do; then the end with kStatusRefused, nothing written.
[[noreturn]] void EndWithDosPathRefusal(const std::string& typed, const DosPathRefusal& refusal);
