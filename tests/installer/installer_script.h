// Keys and files shared by the installer's in-process tests.
#pragma once

#include <sys/stat.h>

#include <string>

#include "console/console_services.h"
#include "console/files/file_services.h"
#include "console/run_time_error.h"
#include "installer/host_list.h"
#include "installer/install_command.h"
#include "installer/installer.h"
#include "installer/installer_screens.h"
#include "installer/registry_lines.h"
#include "tests/support/scripted_io.h"

// The menu's I, the slogan pause, both directories and the confirmation key, each
// as a burst of its own (a lone Esc must be one).
inline void TypeUntilConfirmed(ScriptedIo& io, const std::string& module_dir, const std::string& host_dir,
                               const std::string& confirm = "y") {
  io.Type("I\r");
  io.Type("\r");
  io.Type(module_dir + "\r");
  io.Type(host_dir + "\r");
  io.Type(confirm);
}

// Registry line 2: the module's name with its colour codes.
inline const std::string kNameLine = "`0T`2he `0W`2andrick";

// The two lines one installation appends to the host's list.
inline std::string RegistryLines(const std::string& module_dir, const std::string& host_dir) {
  return module_dir + "\\wandrick * " + host_dir + "\r\n" + kNameLine + "\r\n";
}

// The exit statuses wdkins(1) names: 1 nothing written; for --status 3 not installed,
// 4 installed in part; for --install and --uninstall 5 so already.
constexpr int kExitRefused = 1;
constexpr int kExitNotInstalled = 3;
constexpr int kExitInPart = 4;
constexpr int kExitAlready = 5;

// A host directory holding a host list with the given bytes.
inline void MakeHostList(const std::string& host_dir, const std::string& bytes) {
  ::mkdir(host_dir.c_str(), 0777);
  WriteFileBytes(host_dir + "/3rdparty.dat", bytes);
}

// The row whose text starts with `prefix`, or 0.
inline int FindRow(const std::string& prefix) {
  for (int row = 1; row <= ConsoleScreen().rows; ++row)
    if (ModelRow(row).rfind(prefix, 0) == 0) return row;
  return 0;
}

// Runs the installer's menu with the drives given: -1 when it returns, else the exit status.
inline int RunMenu(const DriveMap& drives = {}) {
  return RunUntilEnd([&] { InstallerMenu(drives); });
}
