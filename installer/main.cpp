// wdkins: registers the Wandrick module with the host game's list of add-on modules.

#include <cstdlib>

#include "console/command_line.h"
#include "installer/colour_codes.h"
#include "installer/installer.h"

static const char kUsage[] =
    "Usage: wdkins [--drive LETTER=DIR]... [--on-black] [--help | --version]\n"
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
    "--drive LETTER=DIR  DIR stands for the DOS drive LETTER, once per letter: a game\n"
    "                    directory typed as c:\\vorn is then found under DIR, each name\n"
    "                    in any case; the registry line keeps it as typed. For example:\n"
    "                      wdkins --drive C=$HOME/dos/c\n"
    "--on-black          draw on black whatever the terminal says, for a light\n"
    "                    terminal that keeps its background to itself (as under tmux)\n"
    "\n"
    "See wdkins(1).\n";

int main(int argc, char** argv) {
  const CommandLine line = {"wdkins", kUsage, {{"--drive", OptionSpec::Value::kRequired}, kOnBlackOption}};
  const std::vector<GivenOption> given = ReadCommandLine(argc, argv, line);
  DriveMap drives;
  for (const GivenOption& option : given) {
    if (std::string_view(option.name) != "--drive") continue;
    Text problem = AddDriveMapping(drives, option.value);
    if (!problem.empty()) RefuseCommandLine(line, problem);
  }
  // Registered before the console's own restoring, so it runs after it: the hint
  // comes below the last screen, on a terminal that is the shell's again.
  std::atexit(SayDriveHintAtEnd);
  SetUpConsole({"wdkins", &kInstallerColourCodes, OptionGiven(given, kOnBlackOption.name)});
  InstallerMenu(drives);
  EndProgram(0);
}
