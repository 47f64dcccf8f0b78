// --install and --uninstall: the installer's work without screens, for scripts. The
// host list is found and appended to by the same rules as the menu's confirmed
// installation; one line says what was done, or why nothing was.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "installer/installer.h"

namespace {

void Say(std::FILE* stream, const Text& line) { std::fprintf(stream, "wdkins: %s\n", line.c_str()); }

int Refuse(const CommandStreams& streams, const Text& line) {
  Say(streams.err, line);
  return kStatusRefused;
}

Text Joined(const std::vector<Text>& texts) {
  Text joined;
  for (const Text& t : texts) joined += (joined.empty() ? "" : ", ") + t;
  return joined;
}

Text SeveralNames(const NameLookup& lookup) {
  return "several names for " + lookup.name + " in " + PlaceOfSeveralNames(lookup) +
         " differ only in case: " + Joined(lookup.variants);
}

// What stops both commands before they change anything: the list in doubt or not
// there (with the drive hint where it fits), the marker in doubt. 0 when nothing does.
int RefuseWithoutList(const HostList& list, const NameLookup& marker, const CommandRequest& request,
                      const CommandStreams& streams, const char* nothing) {
  if (list.state == HostList::State::kSeveralNames)
    return Refuse(streams, SeveralNames(list.lookup) + "; " + nothing + ", keep one of them");
  if (list.state == HostList::State::kMissing) {
    Text hint = DriveHint(request.drives, request.host_dir);
    return Refuse(streams, "no " + kHostListName + " in " + request.host_dir + " (looked for " + list.lookup.path +
                               ")" + (hint.empty() ? "" : ": " + hint) + "; " + nothing);
  }
  if (marker.found == NameLookup::Found::kSeveral)
    return Refuse(streams, SeveralNames(marker) + "; " + nothing + ", keep one of them");
  return 0;
}

}  // namespace

// ---- --install --------------------------------------------------------------------------

// How the append treats the end of the list, when it does more than add: " (after
// cutting it at its end-of-file mark, byte 7, and ending its last line)".
static Text AppendNotes(const std::string& bytes) {
  AppendPoint point = FindAppendPoint(bytes);
  std::vector<Text> notes;
  if (point.offset < static_cast<std::int64_t>(bytes.size()))
    notes.push_back("cutting it at its end-of-file mark, byte " + std::to_string(point.offset + 1));
  if (*point.line_end) notes.push_back("ending its last line");
  if (notes.empty()) return "";
  return " (after " + notes[0] + (notes.size() > 1 ? ", and " + notes[1] : "") + ")";
}

// Only the marker guards against a second registration, as at the menu.
static int Install(const CommandRequest& request, const CommandStreams& streams) {
  if (MarkerPresent()) {
    const NameLookup marker = FindName("", kMarkerFileName);
    const bool several = marker.found == NameLookup::Found::kSeveral;
    Say(streams.out, "already installed: " + (several ? Joined(marker.variants) + " are" : marker.name + " is") +
                         " in this directory; nothing written (delete " + (several ? "them" : "it") +
                         " to install again)");
    return 0;
  }
  HostList list = FindHostList(request.drives, request.host_dir);
  NameLookup marker = FindName("", kMarkerFileName);
  if (int status = RefuseWithoutList(list, marker, request, streams, "nothing written")) return status;
  const Text& path = list.lookup.path;
  if (list.state == HostList::State::kTextAfterMark)
    return Refuse(streams, path + " has an end-of-file mark (Ctrl-Z) " + MarkPlace(list) +
                               ", which DOS never reads; nothing written: remove the Ctrl-Z, or move the text after "
                               "it in front of it");
  const Text line1 = RegistryLine(request.drives, request.module_dir, request.host_dir);
  const Text notes = AppendNotes(list.bytes);
  // A dry run stops where the run would, before anything is written.
  RequireWritable(path);
  RequireWritable(marker.path);
  if (request.dry_run) {
    Say(streams.out, "--dry-run: would append 2 lines to " + path + notes + " and make " + marker.name + ":");
    std::fprintf(streams.out, "%s\n%s\n", line1.c_str(), kRegistryName.c_str());
    return 0;
  }
  AppendRegistryLines(path, line1);
  CreateMarker(marker.path);
  Say(streams.out,
      "installed: appended 2 lines to " + path + notes + " and made " + marker.name + "; line 1: " + line1);
  return 0;
}

// ---- --uninstall ------------------------------------------------------------------------

// "lines 3-4, 9-10": where the registrations stood.
static Text LinesOf(const std::vector<Registration>& registrations) {
  std::vector<Text> ranges;
  for (const Registration& r : registrations)
    ranges.push_back(std::to_string(r.first_line) + "-" + std::to_string(r.first_line + 1));
  return "lines " + Joined(ranges);
}

// The game directories that line 1 named other than the one given: what a sysop who
// moved the game needs to hear. "" when each named the given one.
static Text OtherGameDirectories(const std::vector<Registration>& registrations, const CommandRequest& request) {
  std::vector<Text> others;
  for (const Registration& r : registrations) {
    if (SameDosPath(r.game_dir, DosDirectory(request.drives, request.host_dir))) continue;
    bool known = false;
    for (const Text& o : others) known = known || SameDosPath(o, r.game_dir);
    if (!known) others.push_back(WithoutControlBytes(r.game_dir));
  }
  if (others.empty()) return "";
  return Text("; line 1 named the game ") + (others.size() == 1 ? "directory " : "directories ") + Joined(others) +
         ", not " + request.host_dir;
}

// The list goes first, whole or not at all; the marker after it. A list or marker that
// cannot be changed is found out before the list is touched.
static int Uninstall(const CommandRequest& request, const CommandStreams& streams) {
  HostList list = FindHostList(request.drives, request.host_dir);
  NameLookup marker = FindName("", kMarkerFileName);
  if (int status = RefuseWithoutList(list, marker, request, streams, "nothing changed")) return status;
  const Text& path = list.lookup.path;
  std::vector<Registration> found = FindRegistrations(list.bytes, request.drives, request.module_dir);
  if (found.empty())
    return Refuse(streams, "no registration of " + ModuleProgram(request.drives, request.module_dir) + " in " + path +
                               "; nothing changed");
  const bool marker_there = FilePresent(marker.path);
  const Text removed = Count(2 * static_cast<std::int64_t>(found.size()), "line", "lines") + " from " + path + " (" +
                       LinesOf(found) + ")";
  const Text games = OtherGameDirectories(found, request);
  // A dry run stops where the run would, before the list is touched.
  RequireWritable(path);
  if (marker_there) RequireErasable(marker.path);
  if (request.dry_run) {
    const Text marker_too = marker_there ? " and erase " + marker.name : "; no " + kMarkerFileName + " here";
    Say(streams.out, "--dry-run: would remove " + removed + marker_too + games + ":");
    for (const Registration& r : found)
      for (const Text& line : r.lines) std::fprintf(streams.out, "%s\n", WithoutControlBytes(line).c_str());
    return 0;
  }
  ReplaceTextFile(path, WithoutRegistrations(list.bytes, found));
  if (marker_there) EraseFile(marker.path);
  Say(streams.out, "uninstalled: removed " + removed +
                       (marker_there ? " and erased " + marker.name : "; there was no " + kMarkerFileName + " here") +
                       games);
  return 0;
}

// ---- The report ---------------------------------------------------------------------------

// A command's status, unless its line never reached its stream (a full disk, a closed
// pipe): a script must not take a lost report for done.
static int Reported(const CommandStreams& streams, int status) {
  if (std::fflush(streams.out) == 0 && !std::ferror(streams.out)) return status;
  std::fprintf(streams.err, "wdkins: standard output: %s\n", std::strerror(errno));
  return status == 0 ? kStatusRefused : status;
}

int InstallCommand(const CommandRequest& request, const CommandStreams& streams) {
  return Reported(streams, Install(request, streams));
}

int UninstallCommand(const CommandRequest& request, const CommandStreams& streams) {
  return Reported(streams, Uninstall(request, streams));
}
