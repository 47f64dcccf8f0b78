// The installer's screens: the menu, the registration of the module with the host
// game, and the pauses they share.
#pragma once

#include "console/console_services.h"
#include "console/file_services.h"

// The marker in the current directory: its presence means the module is registered.
inline const Text kMarkerFileName = "wkins.dat";
// The host's list of add-on modules, in the host directory the user types.
inline const Text kHostListName = "3rdparty.dat";

// The menu loop; returns when the program is to end.
void InstallerMenu();
// "<Press Any Key>", then one typed line, discarded.
void PressAnyKeyPause();

// The menu's "I" while the module is not registered: prompts, confirmation, the
// registry lines, the marker, the closing screens.
void InstallModule();
// "<Simply The finest>" and a line end, then one typed line, discarded.
void SloganPause();
// The author's sign-off beside the sign row of the success screen, then one typed line.
void SignOffPause();

// The two closing screens of InstallModule.
void ShowSuccessScreen(const Text& module_dir, const Text& host_dir);
void ShowFailureScreen(const Text& host_dir);
