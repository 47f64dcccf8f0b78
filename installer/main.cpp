// wdkins: registers the Wandrick module with the host game's list of add-on modules.

#include "console/command_line.h"
#include "installer/colour_codes.h"
#include "installer/installer.h"

static const char kUsage[] =
    "Usage: wdkins [--help | --version]\n"
    "The installer of The Wandrick: asks for the module's directory and the game's\n"
    "directory, appends the module's two registry lines to the game's 3rdparty.dat\n"
    "and leaves the marker wkins.dat in the current directory.\n"
    "\n"
    "Menu:     I or Enter  install          Q or *  quit\n"
    "Prompts:  Enter alone gives c:\\vorn\\wdk and c:\\vorn; only N refuses the install\n"
    "Files:    <gamedir>/3rdparty.dat  two lines appended\n"
    "          wkins.dat               the marker; delete it to install again\n"
    "Break:    Ctrl-\\ ends the program with exit status 255\n"
    "\n"
    "See wdkins(1).\n";

int main(int argc, char** argv) {
  ReadCommandLine(argc, argv, {"wdkins", kUsage, {}});
  SetUpConsole({"wdkins", &kInstallerColourCodes});
  InstallerMenu();
  EndProgram(0);
}
