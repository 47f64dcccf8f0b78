// wdkins: registers the Wandrick module with the host game's list of add-on modules.

#include "console/colour_writer.h"
#include "installer/installer.h"

int main() {
  UseColourCodeTable(kInstallerColourCodes);
  SetUpConsole();
  InstallerMenu();
  EndProgram(0);
}
