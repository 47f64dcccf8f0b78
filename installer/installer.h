// What every part of the installer shares: the names of the files it works on, what
// Enter alone gives at each prompt, and its exit statuses.
#pragma once

#include "console/text.h"

// The marker in the current directory: its presence means the module is registered.
inline const std::string kMarkerFileName = "wkins.dat";
// The host's list of add-on modules, in the host directory the user types.
inline const std::string kHostListName = "3rdparty.dat";
// The exit status when the installer refuses to write: a fixed name there in several
// cases, text behind an early end-of-file mark of the host list, a directory DOS
// cannot name or open; without screens also no host list, a file operation that
// failed, and for --status a state it cannot tell.
constexpr int kStatusRefused = 1;
// --status: the module not installed (neither the marker nor a registration DOS
// reads), as a service's status command says it; or installed only in part (one of
// the two alone).
constexpr int kStatusNotInstalled = 3;
constexpr int kStatusInPart = 4;
// --install, --uninstall: so already, nothing to do and nothing written (a dry run: it
// would do nothing), for a script that tells a change from none without the words.
constexpr int kStatusAlready = 5;

// What Enter alone gives at each prompt.
inline const std::string kDefaultModuleDir = "c:\\vorn\\wdk";
inline const std::string kDefaultHostDir = "c:\\vorn";
