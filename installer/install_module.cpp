// Registering the module with the host game: the two directories, the confirmation,
// the registry lines appended to the host's list, and the marker.

#include "console/colour_writer.h"
#include "installer/installer.h"

// What Enter alone gives at each prompt.
static const Text kDefaultModuleDir = "c:\\vorn\\wdk";
static const Text kDefaultHostDir = "c:\\vorn";

// Registry line 1 is what the host game reads, so its text stays as the game expects.
// Two long directories can make it longer than 255 characters; it is written whole.
static Text RegistryLine(const Text& module_dir, const Text& host_dir) {
  return module_dir + "\\wandrick * " + host_dir;
}

static const Text kRegistryName = "`0T`2he `0W`2andrick";

// ---- Prompts -----------------------------------------------------------------------

static Text ReadDirectoryOr(const Text& fallback) {
  Text typed = ReadTypedLine();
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

static Text AskModuleDir() {
  WriteColourLine("`0Enter IGM path without a `%\\`0 [ `5eg c:\\vorn\\wdk`0 ]");
  WriteLineEnd();
  WriteText("Here :");
  Text dir = ReadDirectoryOr(kDefaultModuleDir);
  WriteColourLine("");
  // Typed directories go through the colour writer: their codes show as colours.
  WriteColourLine("`%" + dir + "`2 was entered as the `0IGM `2Directory ?");
  WriteColourLine("");
  return dir;
}

static Text AskHostDir() {
  WriteColourLine("`0Enter Vorn path without a `%\\`0 [`5eg c:\\vorn`0 ]");
  WriteText(":");
  Text dir = ReadDirectoryOr(kDefaultHostDir);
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

// ---- Files -------------------------------------------------------------------------

// Each close writes out and waits for the disk, so what the success screen reports
// is stored.
static void AppendRegistryLines(const Text& list_path, const Text& module_dir, const Text& host_dir) {
  TextFile list;
  OpenTextForAppend(list, list_path);
  WriteTextLine(list, RegistryLine(module_dir, host_dir));
  WriteTextLine(list, kRegistryName);
  CloseTextFile(list);
}

static void CreateMarker(const Text& marker_path) {
  TextFile marker;
  CreateTextFile(marker, marker_path);
  WriteTextLine(marker, "ok");
  CloseTextFile(marker);
}

// ---- Installation ------------------------------------------------------------------

// The typed texts go to the registry line and the screens as typed; only where the
// files are looked up follows the drive map and the case of the names found. Both
// files are found before either is written, so a name in doubt writes nothing.
void InstallModule(const DriveMap& drives) {
  WriteTitle();
  Text module_dir = AskModuleDir();
  Text host_dir = AskHostDir();
  if (!ConfirmDirectories()) return;
  NameLookup list = LocateFile(drives, host_dir, kHostListName);
  if (list.found == NameLookup::Found::kSeveral) EndWithSeveralNames(list, host_dir);
  if (!FilePresent(list.path)) {
    ShowFailureScreen(host_dir);
    return;
  }
  // Written under the name it already has in any case, else under its own.
  NameLookup marker = FindName("", kMarkerFileName);
  if (marker.found == NameLookup::Found::kSeveral) EndWithSeveralNames(marker, "this directory");
  AppendRegistryLines(list.path, module_dir, host_dir);
  WriteColourLine("");
  CreateMarker(marker.path);
  ShowSuccessScreen(module_dir, host_dir);
  SignOffPause();
}
