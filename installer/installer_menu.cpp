// The installer's menu: the installed state, Install and Quit, and the advice that
// stops a second installation.

#include "console/colour_writer.h"
#include "console/console_services.h"
#include "installer/installer.h"
#include "installer/installer_screens.h"

void PressAnyKeyPause() {
  WriteText("<Press Any Key>");
  ReadTypedLine();  // despite the words it waits for Enter
}

// ---- Menu screen -------------------------------------------------------------------

// Copied from DOS the marker may be WKINS.DAT; when it is there in several cases,
// any one of them says the module is registered.
bool MarkerPresent() {
  NameLookup marker = FindName("", kMarkerFileName);
  if (marker.found != NameLookup::Found::kSeveral) return FilePresent(marker.path);
  for (const std::string& name : marker.variants)
    if (FilePresent(PathInDirectory("", name))) return true;
  return false;
}

static void DrawMenu() {
  ClearWindow();
  WriteColourLine("`#Installing The Wandrick 3.0");
  WriteLineEnd();
  WriteColourLine("`2The IGM for VORN by Orvellan");
  WriteLineEnd();
  // The marker is looked at anew on every drawing, so an installation just made shows.
  if (MarkerPresent()) WriteColourLine("`0The Wandrick:`%Installed");
  else WriteColourLine("`%Not Yet Installed`2");
  WriteColourLine("");
  WriteColourLine("`2(`5I`2)nstall The Wandrick");
  WriteColourLine("`2(`5Q`2)uit");
  WriteColourLine("");
  WriteColour("`2Your Desire great One [`%I`2] `0:`2");
}

// How to run the installer again; the program ends after it.
static void WriteAlreadyInstalledAdvice() {
  WriteColourLine("");
  WriteColourLine("`2Program already installed.");
  WriteColourLine("`2If for some reason you wish to run `0wdkins.exe `2from this directory again");
  WriteColourLine("`2then delete the file `%wkins.dat`2 else delete the `0wdkins.exe `2file!");
  PressAnyKeyPause();
  WriteColourLine("");
  WriteColourLine("`%Exiting to dos..`2");
  WriteColourLine("");
  PressAnyKeyPause();
  WriteColourLine("");
}

// ---- Menu loop ---------------------------------------------------------------------

// The first character of the typed line, "I" for an empty line, letters upper-cased.
static char MenuChoice(const std::string& line) {
  return static_cast<char>(UpperCaseAscii(line.empty() ? 'I' : static_cast<unsigned char>(line[0])));
}

void InstallerMenu(const DriveMap& drives) {
  for (;;) {
    DrawMenu();
    char choice = MenuChoice(ReadTypedLine());
    if (choice == 'Q' || choice == '*') return;
    if (choice != 'I') continue;
    // Only the marker guards against registering the module twice.
    if (MarkerPresent()) {
      WriteAlreadyInstalledAdvice();
      return;
    }
    InstallModule(drives);
  }
}
