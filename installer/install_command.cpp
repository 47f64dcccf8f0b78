// --install, --uninstall and --status: the installer's work without screens, for
// scripts. Each finds the host list and the marker by the same rules as the menu's
// confirmed installation, and the first two bring them to the state asked for from
// whatever state they are found in: one line says what was done, or why nothing was
// ("wdkins: PATH: what is wrong" on standard error). No run-time error report: every
// file operation here gives its error back.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/files/file_replacement.h"
#include "console/run_time_error.h"
#include "installer/dos_paths.h"
#include "installer/host_list.h"
#include "installer/install_command.h"
#include "installer/installer.h"
#include "installer/registry_lines.h"

namespace {

// A path or a text from outside as a message shows it: DOS's backslashes kept, control
// bytes escaped.
std::string Shown(const std::string& text) { return WithoutControlBytes(text); }

// One run of a command: what it was asked, and the report it gathers for standard
// output, written once the files are done.
struct Run {
  const CommandRequest& request;
  const CommandStreams& streams;
  std::string report;
};

void Say(Run& run, const std::string& line) { run.report += "wdkins: " + line + "\n"; }
void SayLine(Run& run, const std::string& line) { run.report += Shown(line) + "\n"; }

int Refuse(const Run& run, const std::string& line) {
  std::fprintf(run.streams.err, "wdkins: %s\n", line.c_str());
  return kStatusRefused;
}

// What a failed file operation did, in the user's words, with DOS's number for it:
// "it has no write bit (DOS error 5)".
std::string FaultWordsFor(const std::string& path, int err) {
  const std::string number = " (DOS error " + std::to_string(ErrorNumberFromErrno(err)) + ")";
  if (err == EACCES && !KindOfNonFile(path).empty()) return "it is " + KindOfNonFile(path) + ", not a file" + number;
  if (err == EACCES && CheckWritable(path) != 0) return "it has no write bit" + number;
  return ::FaultWords(err);
}

// "wdkins: PATH: cannot read it: ... (DOS error 5); nothing written".
int RefuseFault(const Run& run, const std::string& path, const char* doing, int err, const std::string& after) {
  return Refuse(run, Shown(path) + ": " + doing + ": " + FaultWordsFor(path, err) + after);
}

std::string SeveralNamesRefusal(const NameLookup& lookup) {
  return Shown(PlaceOfSeveralNames(lookup)) + ": several names for " + lookup.name +
         " differ only in case: " + Shown(ListInWords(lookup.variants, ", "));
}

// ---- What every command finds first ------------------------------------------------------

struct Found {
  HostList list;
  NameLookup marker;
  bool marker_there = false;
  std::vector<Registration> all;            // every pair of the module, also behind the mark
  std::vector<Registration> registrations;  // those DOS reads
  std::vector<Registration> hidden;         // those behind the list's first end-of-file mark
};

// The list and the marker, or what stops the command before it changes anything: the
// list in doubt, not there (with the drive hint where it fits) or no file to read, the
// marker in doubt or no file. `nothing` ends a refusal: "; nothing written". 0 when
// nothing stops it. A run that may write first takes what killed runs left beside both.
int FindListAndMarker(Run& run, Found& found, const std::string& nothing) {
  const CommandRequest& request = run.request;
  HostList& list = found.list;
  list = FindHostList(request.drives, request.host_dir);
  if (list.state == HostList::State::kSeveralNames)
    return Refuse(run, SeveralNamesRefusal(list.lookup) + nothing + ", keep one of them");
  const std::string path = Shown(list.lookup.path);
  if (list.state == HostList::State::kMissing) {
    if (KindOfNonFile(list.lookup.path) == "a directory")
      return Refuse(run, path + ": it is a directory, not the game's list of modules" + nothing);
    std::string hint = DriveHint(request.drives, request.host_dir);
    const std::string looked = OnMappedDrive(request.drives, request.host_dir)
                                   ? "looked for " + path
                                   : "looked for it in the folder " + Shown(request.host_dir) + " of this machine";
    return Refuse(run, Shown(request.host_dir) + ": no " + kHostListName + " there (" + looked + ")" +
                           (hint.empty() ? "" : ": " + hint) + nothing);
  }
  if (list.state == HostList::State::kUnreadable)
    return RefuseFault(run, list.lookup.path, "cannot read it", list.err, nothing);
  found.marker = FindName("", kMarkerFileName);
  if (found.marker.found == NameLookup::Found::kSeveral)
    return Refuse(run, SeveralNamesRefusal(found.marker) + nothing + ", keep one of them");
  const std::string kind = KindOfNonFile(found.marker.path);
  if (!kind.empty())
    return Refuse(run, Shown(found.marker.path) + ": it is " + kind + ", not the installer's marker" + nothing +
                           ": rename or remove it");
  found.marker_there = FilePresent(found.marker.path);
  found.all = FindRegistrations(list.bytes, request.drives, request.module_dir);
  found.registrations = ReadByDos(found.all);
  for (const Registration& r : found.all)
    if (r.behind_mark) found.hidden.push_back(r);
  // Removing what killed runs left changes none of the user's files: a dry run does it too.
  RemoveLeftoverReplacements(list.lookup.path);
  RemoveLeftoverReplacements(found.marker.path);
  return 0;
}

// "lines 3-4, 9-10": where the registrations stand.
std::string LinesInWords(const std::vector<Registration>& registrations) {
  std::vector<std::string> ranges;
  for (const Registration& r : registrations)
    ranges.push_back(std::to_string(r.first_line) + "-" + std::to_string(r.first_line + 1));
  return "lines " + ListInWords(ranges, ", ");
}

// Where the pairs behind the mark stand, for a message: "; the registration of the
// module at lines 7-8 stands behind it, where DOS never reads it".
std::string HiddenInWords(const std::vector<Registration>& hidden) {
  if (hidden.empty()) return "";
  return std::string("; ") + (hidden.size() == 1 ? "the registration" : "the registrations") + " of the module at " +
         LinesInWords(hidden) + (hidden.size() == 1 ? " stands" : " stand") + " behind it, where DOS never reads " +
         (hidden.size() == 1 ? "it" : "them");
}

// A list that lets lines be added but whose folder takes no new name could never be
// replaced by --uninstall: "c/VORN: the folder of 3RDPARTY.DAT takes no new file: ...".
// The new file goes beside the file a link names, so that folder is the one asked.
// "" when it can. The link is resolved for the words and this look only; the
// replacement itself goes through the link rule, which refuses another account's.
std::string FolderRefusal(const std::string& list_path) {
  std::string file = list_path;
  if (KindOfName(list_path, Links::kRefused) == FileKind::kLink) {
    char* real = ::realpath(list_path.c_str(), nullptr);
    if (real) file = real;
    std::free(real);
  }
  const int err = CheckCanBeMade(file);
  if (err == 0) return "";
  return Shown(FolderOf(file)) + ": the folder of " + Shown(BaseNameOf(file)) +
         " takes no new file: " + ::FaultWords(err) + "; the list is changed by a new file made beside it";
}

// The game directories that line 1 names other than the one given: what a sysop who
// moved the game needs to hear. "" when each names the given one.
std::string OtherGameDirectories(const std::vector<Registration>& registrations, const CommandRequest& request,
                                 const char* verb) {
  std::vector<std::string> others;
  for (const Registration& r : registrations) {
    if (SameDosPath(r.game_dir, DosDirectory(request.drives, request.host_dir))) continue;
    bool known = false;
    for (const std::string& o : others) known = known || SameDosPath(o, r.game_dir);
    if (!known) others.push_back(Shown(r.game_dir));
  }
  if (others.empty()) return "";
  return std::string("; line 1 ") + verb + " the game " + (others.size() == 1 ? "directory " : "directories ") +
         ListInWords(others, ", ") + ", not " + Shown(request.host_dir);
}

}  // namespace

// ---- --install --------------------------------------------------------------------------

// How the append treats the end of the list, when it does more than add: " (after
// cutting it at its end-of-file mark, byte 7, and ending its last line)".
static std::string AppendNotes(const std::string& bytes, const std::vector<Registration>& hidden) {
  AppendPoint point = FindAppendPoint(bytes);
  std::vector<std::string> notes;
  if (point.offset < static_cast<std::int64_t>(bytes.size()))
    notes.push_back("cutting it at its end-of-file mark, byte " + std::to_string(point.offset + 1) +
                    (hidden.empty() ? "" : ", and the " + LinesInWords(hidden) + " behind it that DOS never read"));
  if (*point.line_end) notes.push_back("ending its last line");
  if (notes.empty()) return "";
  return " (after " + notes[0] + (notes.size() > 1 ? ", and " + notes[1] : "") + ")";
}

// Only a path DOS can name and open is registered. Already installed (the marker and a
// registration) writes nothing; the one of the two that is missing is made.
static int Install(Run& run) {
  const CommandRequest& request = run.request;
  const std::string nothing = "; nothing written";
  // Names in several cases on the way to the list are said as such first: the module's
  // folder lies below the game's as a rule.
  const NameLookup on_the_way = LocateFile(request.drives, request.host_dir, kHostListName);
  if (on_the_way.found == NameLookup::Found::kSeveral)
    return Refuse(run, SeveralNamesRefusal(on_the_way) + nothing + ", keep one of them");
  std::string at_fault;
  const DosPathRefusal refusal = DosPathRefusalFor(request.drives, request.module_dir, request.host_dir, at_fault);
  if (!refusal.what.empty()) return Refuse(run, Shown(at_fault) + ": " + refusal.what + nothing + ": " + refusal.todo);
  Found found;
  if (int status = FindListAndMarker(run, found, nothing)) return status;
  const HostList& list = found.list;
  const std::string& path = list.lookup.path;
  const std::string& marker = found.marker.path;
  const bool registered = !found.registrations.empty();
  const std::string registrations = Shown(path) + " registers the module (" + LinesInWords(found.registrations) + ")";
  const std::string games = OtherGameDirectories(found.registrations, request, "names");
  if (found.marker_there && registered) {
    Say(run,
        "already installed: " + found.marker.name + " is in this directory and " + registrations + games + nothing);
    return kStatusAlready;
  }
  // What the run would add, checked before anything is written. A line 1 of the module
  // left alone at the end of what DOS reads (a hand edit, an append cut short) gets its
  // name line: a second pair after it would make the game pair every later line amiss.
  const Registration lone = FindLoneLine1AtEnd(
      std::string_view(list.bytes).substr(0, static_cast<size_t>(FindAppendPoint(list.bytes).offset)), request.drives,
      request.module_dir);
  const bool completes = lone.first_line > 0;
  const std::string line1 =
      completes ? lone.lines[0] : RegistryLine(request.drives, request.module_dir, request.host_dir);
  const std::vector<std::string> to_append =
      completes ? std::vector<std::string>{kRegistryName} : std::vector<std::string>{line1, kRegistryName};
  if (!registered) {
    if (list.state == HostList::State::kTextAfterMark)
      return Refuse(run, Shown(path) + ": an end-of-file mark (Ctrl-Z) " + MarkPlaceInWords(list) +
                             ", which DOS never reads" + HiddenInWords(found.hidden) + nothing +
                             ": remove the Ctrl-Z, or move the text after it in front of it" +
                             (found.hidden.empty() ? "" : " (--uninstall takes the registration out)"));
    const DosPathRefusal long_line = LongLineRefusal(line1);
    if (!long_line.what.empty())
      return Refuse(run, Shown(path) + ": " + long_line.what + nothing + ": " + long_line.todo);
    if (int err = CheckWritable(path)) return RefuseFault(run, path, "cannot add to it", err, nothing);
    const std::string folder = FolderRefusal(path);
    if (!folder.empty())
      return Refuse(run, folder + ", so --uninstall could not take the lines out again" + nothing +
                             ": install as a user who may write the folder, or let this one");
  }
  if (!found.marker_there)
    if (int err = CheckCanBeMade(marker)) return RefuseFault(run, marker, "cannot make it", err, nothing);

  const std::string appended =
      (completes ? "the name line to " : "2 lines to ") + Shown(path) + AppendNotes(list.bytes, found.hidden) +
      (completes ? ", after line " + std::to_string(lone.first_line) + ", which named the module alone," : "");
  const std::string lone_games = completes ? OtherGameDirectories({lone}, request, "names") : "";
  if (request.dry_run) {
    if (registered) {
      Say(run, "--dry-run: would make " + found.marker.name + "; " + registrations + " already" + games);
    } else {
      Say(run,
          "--dry-run: would append " + appended +
              (found.marker_there ? "; " + found.marker.name + " is here already" : " and make " + found.marker.name) +
              ":");
      for (const std::string& line : to_append) SayLine(run, line);
    }
    return 0;
  }
  // The marker is made beside its place first and put there last: whatever keeps it
  // from being made (a full disk) stops the command before the list is touched, and
  // no signal that can wait comes between the two.
  FileReplacement new_marker;
  if (!found.marker_there)
    if (int err = PrepareFileReplacement(new_marker, marker, "ok\r\n", true, ModeForNewFileIn(marker)))
      return RefuseFault(run, marker, "cannot make it", err, nothing);
  if (!registered) {
    if (int err = TryAppendTextLines(path, to_append)) {
      if (!found.marker_there) AbandonFileReplacement(new_marker);
      return RefuseFault(run, path, "cannot add to it", err, nothing);
    }
  }
  if (!found.marker_there) {
    if (int err = FinishFileReplacement(new_marker))
      return RefuseFault(
          run, marker, "cannot make it", err,
          registered ? nothing : "; the registration stands in " + Shown(path) + " without it: run --install again");
  }
  if (registered) Say(run, "installed: made " + found.marker.name + "; " + registrations + " already" + games);
  else if (found.marker_there)
    Say(run, "installed: appended " + appended + "; " + found.marker.name + " was here, but the list held no " +
                 "registration of the module; line 1: " + Shown(line1) + lone_games);
  else
    Say(run, "installed: appended " + appended + " and made " + found.marker.name + "; line 1: " + Shown(line1) +
                 lone_games);
  return 0;
}

// ---- --uninstall ------------------------------------------------------------------------

// The list goes first, whole or not at all; the marker after it. A list or marker that
// cannot be changed is found out before the list is touched. Nothing of the module
// left (no registration, no marker) is done already.
static int Uninstall(Run& run) {
  const CommandRequest& request = run.request;
  const std::string nothing = "; nothing changed";
  Found found;
  if (int status = FindListAndMarker(run, found, nothing)) return status;
  const std::string& path = found.list.lookup.path;
  const std::string& marker = found.marker.path;
  const std::vector<Registration>& registrations = found.all;  // behind the mark too: DOS reads none of them
  const std::string program = Shown(ModuleProgram(request.drives, request.module_dir));
  if (registrations.empty() && !found.marker_there) {
    Say(run, "already uninstalled: " + Shown(path) + " holds no registration of " + program + " and there is no " +
                 kMarkerFileName + " here" + nothing);
    return kStatusAlready;
  }
  const std::string removed = CountInWords(2 * static_cast<std::int64_t>(registrations.size()), "line", "lines") +
                              " from " + Shown(path) + " (" + LinesInWords(registrations) + ")";
  const std::string games = OtherGameDirectories(registrations, request, "named");
  if (!registrations.empty()) {
    if (int err = CheckWritable(path)) return RefuseFault(run, path, "cannot change it", err, nothing);
    const std::string folder = FolderRefusal(path);
    if (!folder.empty())
      return Refuse(run, folder + nothing + ": uninstall as a user who may write the folder, or let this one");
  }
  if (found.marker_there)
    if (int err = CheckErasable(marker)) return RefuseFault(run, marker, "cannot erase it", err, nothing);

  const std::string no_registration = Shown(path) + " holds no registration of " + program;
  if (request.dry_run) {
    if (registrations.empty()) {
      Say(run, "--dry-run: would erase " + found.marker.name + "; " + no_registration);
      return 0;
    }
    Say(run, "--dry-run: would remove " + removed +
                 (found.marker_there ? " and erase " + found.marker.name : "; no " + kMarkerFileName + " here") +
                 games + ":");
    for (const Registration& r : registrations)
      for (const std::string& line : r.lines) SayLine(run, line);
    return 0;
  }
  if (!registrations.empty())
    if (int err = TryReplaceTextFile(path, WithoutRegistrations(found.list.bytes, registrations)))
      return RefuseFault(run, path, "cannot change it", err, nothing);
  if (found.marker_there)
    if (int err = TryEraseFile(marker))
      return RefuseFault(run, marker, "cannot erase it", err,
                         registrations.empty() ? nothing
                                               : "; the registration is out of " + Shown(path) +
                                                     ", the marker stays: run --uninstall again");
  if (registrations.empty()) Say(run, "uninstalled: erased " + found.marker.name + "; " + no_registration + " left");
  else
    Say(run,
        "uninstalled: removed " + removed +
            (found.marker_there ? " and erased " + found.marker.name : "; there was no " + kMarkerFileName + " here") +
            games);
  return 0;
}

// ---- --status ---------------------------------------------------------------------------

// The state in a line, then the marker and each registration in a line of its own.
static int Status(Run& run) {
  Found found;
  if (int status = FindListAndMarker(run, found, "")) return status;
  const std::vector<Registration>& registrations = found.registrations;
  const std::string path = Shown(found.list.lookup.path);
  const bool registered = !registrations.empty();
  int status = found.marker_there || registered ? kStatusInPart : kStatusNotInstalled;
  if (found.marker_there && registered) {
    Say(run, "installed");
    status = 0;
  } else if (found.marker_there) {
    Say(run,
        "installed in part: the marker without a registration; --install adds the registration, --uninstall "
        "erases the marker");
  } else if (registered) {
    Say(run,
        "installed in part: a registration without the marker; --install makes the marker, --uninstall takes "
        "the registration out");
  } else {
    Say(run, "not installed");
  }
  run.report += found.marker_there ? "marker: " + Shown(found.marker.name) + " in this directory\n"
                                   : "marker: no " + kMarkerFileName + " in this directory\n";
  if (!registered)
    run.report += "registration: none of " + Shown(ModuleProgram(run.request.drives, run.request.module_dir)) + " in " +
                  path + "\n";
  for (const Registration& r : registrations)
    run.report += "registration: " + path + " line " + std::to_string(r.first_line) + ", game directory " +
                  Shown(r.game_dir) + "\n";
  // A pair behind the mark is none for the game: said apart, with where the mark stands.
  const std::string mark_line =
      found.hidden.empty() ? "" : std::to_string(LineNumberAt(found.list.bytes, found.list.bytes.find('\x1a')));
  for (const Registration& r : found.hidden)
    run.report += "behind the end-of-file mark: " + path + " line " + std::to_string(r.first_line) +
                  ", game directory " + Shown(r.game_dir) + "; DOS stops reading at the Ctrl-Z on line " + mark_line +
                  " and never reads it\n";
  return status;
}

// ---- The report ---------------------------------------------------------------------------

// The report goes out once the files are done. When standard output does not take it
// (a full disk, a closed stream) it is told on standard error, and the status still
// says what became of the files.
static void WriteReport(const Run& run) {
  std::fputs(run.report.c_str(), run.streams.out);
  if (std::fflush(run.streams.out) == 0 && !std::ferror(run.streams.out)) return;
  const int err = errno;
  std::fprintf(run.streams.err, "wdkins: standard output: cannot write the report there: %s; it was:\n%s",
               std::strerror(err), run.report.c_str());
}

// The command run, then its report written: the status is the command's.
static int RunCommand(int (*command)(Run&), const CommandRequest& request, const CommandStreams& streams) {
  Run run{request, streams, ""};
  const int status = command(run);
  WriteReport(run);
  return status;
}

int InstallCommand(const CommandRequest& request, const CommandStreams& streams) {
  return RunCommand(Install, request, streams);
}

int UninstallCommand(const CommandRequest& request, const CommandStreams& streams) {
  return RunCommand(Uninstall, request, streams);
}

int StatusCommand(const CommandRequest& request, const CommandStreams& streams) {
  return RunCommand(Status, request, streams);
}
