// --install, --uninstall and --status: the installer's work without screens.
#pragma once

#include <cstdio>

#include "console/files/file_names.h"
#include "console/text.h"
#include "installer/installer.h"

// What --install, --uninstall and --status are told: the directories as at the
// prompts, the drive map, and whether to write at all.
struct CommandRequest {
  std::string module_dir = kDefaultModuleDir;
  std::string host_dir = kDefaultHostDir;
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
