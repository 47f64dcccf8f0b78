// Registering the module with the host game: the two directories, the confirmation,
// the registry lines appended to the host's list, and the marker.

#include "console/colour_writer.h"
#include "console/console_services.h"
#include "console/files/file_replacement.h"
#include "console/run_time_error.h"
#include "installer/dos_paths.h"
#include "installer/host_list.h"
#include "installer/installer.h"
#include "installer/installer_screens.h"
#include "installer/registry_lines.h"

// ---- Prompts -----------------------------------------------------------------------

static std::string ReadDirectoryOr(const std::string& fallback) {
  std::string typed = ReadTypedLine();
  return typed.empty() ? fallback : typed;  // a line of blanks is used as typed
}

static void WriteTitle() {
  ClearWindow();
  WriteLineEnd();
  WriteColourLine("`2The Wandrick 3.0`2");
  WriteLineEnd();
  SloganPause();
  WriteLineEnd();
  WriteColourLine("`2The IGM for VORN by Orvellan");
  WriteColourLine("");
}

static std::string AskModuleDir() {
  WriteColourLine("`0Enter IGM path without a `%\\`0 [ `5eg c:\\vorn\\wdk`0 ]");
  WriteLineEnd();
  WriteText("Here :");
  std::string dir = ReadDirectoryOr(kDefaultModuleDir);
  WriteColourLine("");
  // Typed directories go through the colour writer: their codes show as colours.
  WriteColourLine("`%" + dir + "`2 was entered as the `0IGM `2Directory ?");
  WriteColourLine("");
  return dir;
}

static std::string AskHostDir() {
  WriteColourLine("`0Enter Vorn path without a `%\\`0 [`5eg c:\\vorn`0 ]");
  WriteText(":");
  std::string dir = ReadDirectoryOr(kDefaultHostDir);
  WriteColourLine("");
  WriteColourLine("`%" + dir + " `2was entered as the `0VORN `2Directory ?");
  WriteColourLine("");
  return dir;
}

// Only N refuses. Any other key goes on: for a key without a character the zero is
// the key, and the scan code it leaves is dropped by the next line read.
static bool ConfirmDirectories() {
  WriteColour("`2Did you enter The Information correctly [`%Y`2] `0:`% ");
  return UpperCaseAscii(ReadKeystroke()) != 'N';
}

// ---- Installation ------------------------------------------------------------------

// The typed texts go to the screens as typed and to the registry line as DOS paths;
// where the files are looked up follows the drive map and the case of the names
// found. The directories are checked for what DOS can reach, and both files found and
// the host list read, before either is written, so a folder DOS cannot name, a name in
// doubt or lines DOS would not read write nothing.
void InstallModule(const DriveMap& drives) {
  WriteTitle();
  std::string module_dir = AskModuleDir();
  std::string host_dir = AskHostDir();
  if (!ConfirmDirectories()) return;
  // Names in several cases on the way to the list are named as such first: the
  // module's folder lies below the game's as a rule.
  const NameLookup on_the_way = LocateFile(drives, host_dir, kHostListName);
  if (on_the_way.found == NameLookup::Found::kSeveral) EndWithSeveralNames(on_the_way);
  std::string at_fault;
  const DosPathRefusal refusal = DosPathRefusalFor(drives, module_dir, host_dir, at_fault);
  if (!refusal.what.empty()) EndWithDosPathRefusal(at_fault, refusal);
  const std::string line1 = RegistryLine(drives, module_dir, host_dir);
  if (!LongLineRefusal(line1).what.empty()) EndWithDosPathRefusal("", LongLineRefusal(line1));
  HostList list = FindHostList(drives, host_dir);
  if (list.state == HostList::State::kSeveralNames) EndWithSeveralNames(list.lookup);
  if (list.state == HostList::State::kUnreadable) {
    SayWhyIfAnothersLink(list.lookup.path);
    RunTimeError(ErrorNumberFromErrno(list.err));
  }
  if (list.state == HostList::State::kMissing) {
    std::string hint = DriveHint(drives, host_dir);
    NoteDriveHint(hint.empty() ? hint : "no " + kHostListName + " in " + host_dir + ": " + hint);
    ShowFailureScreen(host_dir);
    return;
  }
  // The game's folder known: what killed runs left beside the list goes, as at a command.
  RemoveLeftoverReplacements(list.lookup.path);
  if (list.state == HostList::State::kTextAfterMark) EndWithTextAfterMark(list, host_dir);
  // Written under the name it already has in any case, else under its own.
  NameLookup marker = FindName("", kMarkerFileName);
  if (marker.found == NameLookup::Found::kSeveral) EndWithSeveralNames(marker);
  AppendRegistryLines(list.lookup.path, line1);
  NoteDriveHint("");  // this directory was the right one after all
  WriteColourLine("");
  CreateMarker(marker.path);
  ShowSuccessScreen(module_dir, host_dir);
  SignOffPause();
}
