// wdkins: registers the Wandrick module with the host game's list of add-on modules,
// at its screens or, for scripts, without them.

#include <csignal>
#include <string_view>
#include <utility>

#include "console/command_line.h"
#include "console/console_services.h"
#include "console/files/temporary_files.h"
#include "installer/colour_codes.h"
#include "installer/dos_paths.h"
#include "installer/install_command.h"
#include "installer/installer.h"
#include "installer/installer_screens.h"

// Turns the command line into an InstallerOptions, then runs either one scripted command or the
// menu. main lists the accepted options in a CommandLine; ReadInstallerOptions walks what was
// given, fills a CommandRequest and checks combinations once everything is read. Only after that
// are leftover temporaries removed and the mode acted on. A command gets the whole request and its
// result becomes the exit status, with the console never set up; the menu gets only the drive map,
// since it asks for the directories itself.
static const char kUsage[] =
    "Usage: wdkins [--install | --uninstall | --status] [OPTION]...\n"
    "The installer of The Wandrick. Its menu asks for the module's directory and the\n"
    "game's directory, appends the module's two registry lines to the game's\n"
    "3rdparty.dat and leaves the marker wkins.dat in the current directory.\n"
    "\n"
    "Menu:     I or Enter  install          Q or *  quit\n"
    "Prompts:  Enter alone gives c:\\vorn\\wdk and c:\\vorn; only N refuses the install\n"
    "Files:    <gamedir>/3rdparty.dat  two lines appended\n"
    "          wkins.dat               the marker; delete it to install again\n"
    "Break:    Ctrl-\\ ends the program with exit status 255\n"
    "\n"
    "--drive LETTER=DIR  DIR stands for the DOS drive LETTER, once per letter: a game\n"
    "                    directory typed as c:\\vorn is then found under DIR, each\n"
    "                    name in any case; the registry line keeps it a DOS path.\n"
    "                    Every folder of a path on it must have a DOS name (8.3, no\n"
    "                    space) and the path at most 64 characters after c:; the\n"
    "                    module's directory must be there, one folder in one case.\n"
    "                    With a drive mapped, a path on another letter or of this\n"
    "                    machine is refused.\n"
    "--on-black          draw on black whatever the terminal says, for a light\n"
    "                    terminal that keeps its background to itself (as under tmux)\n"
    "--terminal-palette  the terminal's own sixteen colours, not the PC's exact ones\n"
    "                    where it shows any colour (COLORTERM=truecolor)\n"
    "\n"
    "Without the screens or a terminal, for scripts; one line tells what was done,\n"
    "a problem is one line on standard error (wdkins: PATH: what is wrong):\n"
    "--install      make the module installed: the registration appended to\n"
    "               3rdparty.dat and wkins.dat made, each where it is missing\n"
    "--uninstall    take every registration of the module directory out of\n"
    "               3rdparty.dat, whatever game directory it names; erase wkins.dat\n"
    "--status       write nothing; say whether wkins.dat is here and which lines\n"
    "               of 3rdparty.dat register the module\n"
    "--module DIR   the module's directory, as at the prompt (default c:\\vorn\\wdk)\n"
    "--game DIR     the game's directory, as at the prompt (default c:\\vorn)\n"
    "--dry-run      show the lines that would be added or removed; write nothing\n"
    "Exit status: 0 done (--status: installed); 1 nothing written: no 3rdparty.dat,\n"
    "names that differ only in case, text behind an early end-of-file mark, a folder\n"
    "DOS cannot name or open, a file that could not be changed (the line ends with\n"
    "its DOS error number); 2 a bad command line; 3 --status: not installed; 4\n"
    "--status: installed in part; 5 --install, --uninstall: so already, nothing\n"
    "written. Only lines before the list's first Ctrl-Z count: DOS reads no more.\n"
    "A report standard output does not take goes to standard error, and the status\n"
    "stays.\n"
    "\n"
    "Moving the game: uninstall with the old directories, install with the new.\n"
    "  cd ~/dos/c/VORN/WDK && wdkins --uninstall --drive C=$HOME/dos/c\n"
    "  mv ~/dos/c/VORN ~/dos/c/GAMES/ && cd ~/dos/c/GAMES/VORN/WDK\n"
    "  wdkins --install --module 'c:\\games\\vorn\\wdk' --game 'c:\\games\\vorn' \\\n"
    "         --drive C=$HOME/dos/c\n"
    "\n"
    "See wdkins(1).\n";

// ---- The command line ------------------------------------------------------------------

enum class Mode { kMenu, kInstall, kUninstall, kStatus };

struct InstallerOptions {
  // Doubles as "no command given yet": no option selects kMenu, so any other value means a command
  // option has been read.
  Mode mode = Mode::kMenu;
  CommandRequest request;
  // Both display flags are accepted beside a command too, but have no effect there: main returns
  // before SetUpConsole reads them.
  bool on_black = false;          // the screens on black whatever the terminal says
  bool terminal_palette = false;  // the terminal's own colours, not the PC's
};

// A directory given for a prompt: what could be typed there. A control character
// would end the registry line early and start a line of its own in the list.
static std::string DirectoryProblem(std::string_view option, const std::string& value) {
  // The result is the text of the problem, empty when the directory is acceptable.
  if (value.empty()) return std::string(option) + " needs a directory";
  if (value.size() > 126) return std::string(option) + ": at most 126 characters, as at the prompt";
  // Unsigned on purpose: where char is signed, a byte such as 0x81 would be -127, fall below 32
  // and be refused as a control character. Here it is 129 and passes.
  for (unsigned char c : value)
    if (c < 32 || c == 127) return std::string(option) + ": no control characters";
  return "";
}

// Problems of a single option are found inside the loop, in the order given. Those that depend on
// several options wait until after it, so the order of options on the command line does not
// matter.
static InstallerOptions ReadInstallerOptions(int argc, char** argv, const CommandLine& line) {
  InstallerOptions options;
  // The directories cannot serve as this flag, since they start out with defaults: "--module
  // c:\vorn\wdk" leaves module_dir unchanged and must still count as given.
  std::string module_given, game_given;  // the option's name once it has been given
  // Checked only after the loop, because the command may come later, as in "--dry-run --install".
  bool for_commands_only = false;
  for (const GivenOption& option : ReadCommandLine(argc, argv, line)) {
    std::string_view name = option.name;
    std::string problem;
    if (name == kOnBlackOption.name) {
      options.on_black = true;
    } else if (name == kTerminalPaletteOption.name) {
      options.terminal_palette = true;
    } else if (name == "--drive") {
      problem = AddDriveMapping(options.request.drives, option.value);
    } else if (name == "--install" || name == "--uninstall" || name == "--status") {
      Mode mode = name == "--install" ? Mode::kInstall : name == "--uninstall" ? Mode::kUninstall : Mode::kStatus;
      // Compared before options.mode is overwritten: "--install --install" is told as given twice,
      // "--install --status" as not going together.
      if (options.mode != Mode::kMenu)
        problem = options.mode == mode ? std::string(name) + " given twice"
                                       : "--install, --uninstall and --status do not go together";
      options.mode = mode;
    } else if (name == "--dry-run") {
      options.request.dry_run = true;
      for_commands_only = true;
    } else {
      // Reached by elimination, for --module and --game. An option added to main's table without a
      // branch of its own above would land here and overwrite the game's directory.
      std::string& given = name == "--module" ? module_given : game_given;
      std::string& dir = name == "--module" ? options.request.module_dir : options.request.host_dir;
      // A repeat is reported ahead of any fault in the repeated value. The flag is set only after
      // this test, or the first use would already count as the second.
      problem = given.empty() ? DirectoryProblem(name, option.value) : std::string(name) + " given twice";
      given = name;
      dir = option.value;
      for_commands_only = true;
    }
    // A faulty value has already been stored by now, so the run must not continue past a refusal.
    if (!problem.empty()) RefuseCommandLine(line, problem);
  }
  // The menu would silently ignore these three, as it prompts for both directories and always
  // writes.
  if (for_commands_only && options.mode == Mode::kMenu)
    RefuseCommandLine(line, "--module, --game and --dry-run go with --install, --uninstall or --status");
  if (options.request.dry_run && options.mode == Mode::kStatus)
    RefuseCommandLine(line, "--status writes nothing: --dry-run goes with --install or --uninstall");
  // DOS would take such a path from the drive's current folder, which is not the game's.
  for (const auto& [option, dir] :
       {std::pair{"--module", &options.request.module_dir}, std::pair{"--game", &options.request.host_dir}}) {
    // Needs the complete drive map, since a --drive may follow the directory it applies to.
    // Defaults pass through here as well, in every mode; directories typed at the prompts are
    // checked by InstallModule.
    const DosPathRefusal refusal = DriveRelativeRefusal(options.request.drives, *dir);
    if (!refusal.what.empty())
      RefuseCommandLine(
          line, std::string(option) + " " + WithoutControlBytes(*dir) + ": " + refusal.what + "; " + refusal.todo);
  }
  return options;
}

// ---- Entry ------------------------------------------------------------------------------

int main(int argc, char** argv) {
  // The names here must match those compared in ReadInstallerOptions. kRequired marks the options
  // that take a value.
  const CommandLine line = {"wdkins",
                            kUsage,
                            {{"--drive", OptionSpec::Value::kRequired},
                             {"--install"},
                             {"--uninstall"},
                             {"--status"},
                             {"--module", OptionSpec::Value::kRequired},
                             {"--game", OptionSpec::Value::kRequired},
                             {"--dry-run"},
                             kOnBlackOption,
                             kTerminalPaletteOption}};
  // Comes before the clean-up below, so a refused command line removes no files.
  const InstallerOptions options = ReadInstallerOptions(argc, argv, line);
  // A reader of the report that goes away must not end a command before it says what
  // became of the files: the report's loss is told on standard error instead.
  if (options.mode != Mode::kMenu) std::signal(SIGPIPE, SIG_IGN);
  // What killed runs left beside the marker, whatever this run does, before it makes
  // any temporary of its own.
  RemoveEveryLeftoverTemporaryBeside(kMarkerFileName);
  // The empty braces give a CommandStreams with its defaults, stdout for the report and stderr for
  // problems.
  if (options.mode == Mode::kInstall) return InstallCommand(options.request, {});
  if (options.mode == Mode::kUninstall) return UninstallCommand(options.request, {});
  if (options.mode == Mode::kStatus) return StatusCommand(options.request, {});
  // Has to precede InstallerMenu, which draws as soon as it is entered.
  SetUpConsole({"wdkins", &kInstallerColourCodes, options.on_black, options.terminal_palette});
  InstallerMenu(options.request.drives);
  // Status 0 covers quitting without an installation and the already-installed advice; refusals at
  // the screens end the program from within, with kStatusRefused.
  EndProgram(0);
}
