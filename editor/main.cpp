// wdkedit: the trivia editor for the Wandrick module's "trivia.dat".

#include <csignal>
#include <cstdio>
#include <vector>

#include "console/command_line.h"
#include "editor/bulk.h"
#include "editor/colour_codes.h"
#include "editor/editor.h"
#include "editor/trivia_recovery.h"
#include "editor/trivia_waits.h"

// Plain text with nothing computed: the record size, keys, option names and exit status are
// repeated here by hand, so a change to any of them in the code has to be made here too. The
// doubled backslashes in the printf example leave single ones in the output, for the shell's
// printf to turn into tabs.
static const char kUsage[] =
    "Usage: wdkedit [--export [FILE] | --import FILE] [OPTION]...\n"
    "The trivia editor of The Wandrick: shows the records of trivia.dat in the\n"
    "current directory one per screen and replaces questions and answers in place.\n"
    "\n"
    "File:    trivia.dat   615-byte question records, rewritten in place\n"
    "Menu:    A  browse and edit (also F7)        Esc  leave\n"
    "Browse:  N or Enter  next      P  previous   F  first      L  last\n"
    "         J  jump to a number   S  first free slot (\"Nada\")\n"
    "         Q  advance            E  edit       Esc  back to the menu\n"
    "Break:   Ctrl-\\ ends the program with exit status 255\n"
    "Also:    --help  this text                  --version  the version\n"
    "Colours: --on-black  draw on black whatever the terminal says, for a light\n"
    "         terminal that keeps its background to itself (as under tmux)\n"
    "         --terminal-palette  the terminal's own sixteen colours, not the PC's\n"
    "         exact ones where it shows any colour (COLORTERM=truecolor)\n"
    "\n"
    "Questions in bulk, without the screen:\n"
    "  --export [FILE]   every record as a line of UTF-8 text (FILE absent or -:\n"
    "                    standard output): number, tab, question, tab, answer\n"
    "  --import FILE     lines of that form (FILE -: standard input) into their\n"
    "                    records; an empty number puts the line into the next free\n"
    "                    slot. Any fault: listed, and nothing is written.\n"
    "  --dry-run         with --import: check and count, write nothing\n"
    "  --charset SET     with either: utf-8 (the default), or cp437 for a text\n"
    "                    written or read under DOS (its bytes, CR LF line ends)\n"
    "\n"
    "  wdkedit --export | grep -i paris\n"
    "  wdkedit --export backup.txt\n"
    "  printf '\\tWhat is the capital of Peru?\\tLima\\n' | wdkedit --import -\n"
    "\n"
    "See wdkedit(1).\n";

// An option added here also needs a branch in ReadMode, which passes over names it does not know.
// The two colour options are such names: main looks them up itself with OptionGiven.
static const CommandLine kCommandLine = {
    "wdkedit",
    kUsage,
    {{"--export", OptionSpec::Value::kOptional},
     {"--import", OptionSpec::Value::kRequired},
     {"--dry-run"},
     {"--charset", OptionSpec::Value::kRequired},
     kOnBlackOption,
     kTerminalPaletteOption},
};

// What the command line asks for: the screens (no options), or one bulk mode.
struct EditorMode {
  // Null means the option was not given. These pointers lead into the vector that ReadMode was
  // passed, so that vector must outlive the mode and must not grow meanwhile.
  const GivenOption* export_to = nullptr;
  const GivenOption* import_from = nullptr;
  bool dry_run = false;
  // Kept beside `charset` because the default is utf-8 as well: only this tells a typed "--charset
  // utf-8", refused without a bulk mode, from no option at all.
  const GivenOption* charset_given = nullptr;
  TextCharSet charset = TextCharSet::kUtf8;
};

// "utf-8" or "cp437", in any case.
static bool CharSetNamed(const std::string& name, TextCharSet& set) {
  // The cast to unsigned char keeps bytes above 127 from reaching UpperCaseAscii as negative
  // numbers where char is signed.
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(UpperCaseAscii(static_cast<unsigned char>(c)));
  if (upper == "UTF-8") set = TextCharSet::kUtf8;
  else if (upper == "CP437") set = TextCharSet::kCp437;
  else return false;
  return true;
}

// Gathers all options first and checks their combinations afterwards, so their order does not
// matter: "--dry-run --import q.txt" passes just as "--import q.txt --dry-run" does.
static EditorMode ReadMode(const std::vector<GivenOption>& given) {
  EditorMode mode;
  for (const GivenOption& option : given) {
    const std::string name = option.name;
    // Must come before the assignments below: with "--import a --import b" the second round finds
    // `import_from` set by the first. After them, even a single option would count as given twice.
    if ((name == "--export" && mode.export_to) || (name == "--import" && mode.import_from) ||
        (name == "--dry-run" && mode.dry_run) || (name == "--charset" && mode.charset_given))
      RefuseCommandLine(kCommandLine, "option '" + name + "' given twice");
    // The address is that of the vector's own element, which is why the loop takes `option` by
    // reference; a copy would be gone after its round.
    if (name == "--export") mode.export_to = &option;
    if (name == "--import") mode.import_from = &option;
    if (name == "--dry-run") mode.dry_run = true;
    if (name == "--charset") mode.charset_given = &option;
  }
  // The condition also does the work: CharSetNamed stores the set in `mode.charset`. Without the
  // option it is not called, and utf-8 stands.
  if (mode.charset_given && !CharSetNamed(mode.charset_given->value, mode.charset))
    RefuseCommandLine(kCommandLine,
                      "--charset takes utf-8 or cp437, not '" + Printable(mode.charset_given->value) + "'");
  if (mode.charset_given && !mode.export_to && !mode.import_from)
    RefuseCommandLine(kCommandLine, "--charset goes with --export or --import");
  if (mode.export_to && mode.import_from)
    RefuseCommandLine(kCommandLine, "--export and --import cannot be used together");
  if (mode.dry_run && !mode.import_from) RefuseCommandLine(kCommandLine, "--dry-run goes with --import");
  // "--export" without a value passes, as main then writes to "-"; a value that is present but
  // empty is refused.
  for (const GivenOption* option : {mode.export_to, mode.import_from})
    if (option && option->has_value && option->value.empty())
      RefuseCommandLine(kCommandLine, "option '" + std::string(option->name) + "' needs a file name or -");
  return mode;
}

// Several names that differ only in case: none is used, nothing is written.
static int RefuseSeveralNames(const NameLookup& lookup) {
  const std::string names = ListInWords(lookup.variants, ", ");
  std::fprintf(stderr,
               "wdkedit: found several names for %s in this directory, differing only in case: %s\n"
               "wdkedit: it cannot tell which one is meant, so it used none and wrote nothing; keep one of them\n",
               kTriviaFileName.c_str(), names.c_str());
  return 1;
}

// ---- Changes cut short --------------------------------------------------------------

// Every start first puts back what a change cut short left, waiting (told) for a
// change that is running. False when that failed or the wait was given up: a file in
// that state is not worked on.
static bool PutBackWhatWasCutShort(bool interactive) {
  int err = 0;
  const PutBack put_back = RecoverTriviaFile(err);
  if (err == kForeignLock) std::fprintf(stderr, "wdkedit: %s\n", ForeignLockWords().c_str());
  if (err) return false;  // else the wait said so
  // A failed put-back is told as well, but with the second argument false even for the screens,
  // since main then returns 1 and never opens them.
  const bool failed = put_back.outcome == PutBack::Outcome::kFailed;
  TellPutBack(put_back, interactive && !failed);
  return !failed;
}

// The order matters: a bad command line is refused before the data file is looked up, ambiguous
// names before recovery touches anything, and recovery comes before an export, an import or the
// browser reads a record.
int main(int argc, char** argv) {
  const std::vector<GivenOption> given = ReadCommandLine(argc, argv, kCommandLine);
  const EditorMode mode = ReadMode(given);
  const NameLookup lookup = FindTriviaFile();
  if (lookup.found == NameLookup::Found::kSeveral) return RefuseSeveralNames(lookup);
  const bool interactive = !mode.export_to && !mode.import_from;
  // A reader of the output that has left makes a write fail, never ends the program:
  // the status then still tells what became of the file.
  if (!interactive) std::signal(SIGPIPE, SIG_IGN);
  if (!PutBackWhatWasCutShort(interactive)) return 1;
  // `import_from` cannot be null in the second branch: not interactive and no export leaves only
  // the import. The bulk modes return here, so they never set up the console.
  if (!interactive)
    return mode.export_to ? ExportTrivia(mode.export_to->has_value ? mode.export_to->value : "-", {}, mode.charset)
                          : ImportTrivia(mode.import_from->value, mode.dry_run, {}, mode.charset);

  SetUpConsole({"wdkedit", &kEditorColourCodes, OptionGiven(given, kOnBlackOption.name),
                OptionGiven(given, kTerminalPaletteOption.name)});
  // Needs the console set up, because it reports a missing file in colour and waits for Return.
  CheckTriviaFile();
  EditorMainMenu();
  EndProgram(0);
}
