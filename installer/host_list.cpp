// The host list as DOS sees it: found by the drive map and in any case, read whole
// (never a FIFO or a device, which could keep it waiting), and looked at for an
// end-of-file mark that would hide what is appended; the lines appended to it and the
// marker beside them.

#include "installer/host_list.h"
#include "console/console_services.h"
#include "installer/installer.h"
#include "installer/registry_lines.h"

HostList FindHostList(const DriveMap& drives, const std::string& host_dir) {
  HostList list;
  list.lookup = LocateFile(drives, host_dir, kHostListName);
  if (list.lookup.found == NameLookup::Found::kSeveral) {
    list.state = HostList::State::kSeveralNames;
    return list;
  }
  if (!FilePresent(list.lookup.path)) {
    list.state = HostList::State::kMissing;
    return list;
  }
  if ((list.err = TryReadTextFile(list.lookup.path, list.bytes))) {
    list.state = HostList::State::kUnreadable;
    return list;
  }
  list.mark = FindEndOfFileMark(list.bytes);
  list.state =
      list.mark.kind == EndOfFileMark::Kind::kBeforeText ? HostList::State::kTextAfterMark : HostList::State::kReady;
  return list;
}

// ---- Writing ----------------------------------------------------------------------------

// Each close writes out and waits for the disk, so what is reported done is stored.
// The guarded openings end with DOS's number alone; where the name is another
// account's link, which they refuse, a line below the report says so.
void SayWhyIfAnothersLink(const std::string& path) {
  if (KindOfName(path) == FileKind::kForeignLink)
    SayAfterTheEnd("wdkins: " + path + ": " + OpeningFaultWords(kErrnoForeignLink, FileKind::kForeignLink));
}

void AppendRegistryLines(const std::string& list_path, const std::string& line1) {
  TextFile list;
  SayWhyIfAnothersLink(list_path);
  OpenTextForAppend(list, list_path);
  WriteTextLine(list, line1);
  WriteTextLine(list, kRegistryName);
  CloseTextFile(list);
}

void CreateMarker(const std::string& marker_path) {
  TextFile marker;
  SayWhyIfAnothersLink(marker_path);
  CreateTextFile(marker, marker_path, ModeForNewFileIn(marker_path));
  WriteTextLine(marker, "ok");
  CloseTextFile(marker);
}

// ---- What to tell the user ---------------------------------------------------------------

// Without --drive a typed "c:\vorn" is a path of this machine, which hardly ever holds
// the list: beside an emulator, what is missing is the drive.
std::string DriveHint(const DriveMap& drives, const std::string& host_dir) {
  char letter = TypedDriveLetter(host_dir);
  if (letter == 0 || OnMappedDrive(drives, host_dir)) return "";
  const std::string l(1, letter);
  return "no --drive maps its drive " + l + ":; give --drive " + l +
         "=DIR, DIR being the directory the DOS emulator mounts as " + l + ":";
}

std::string MarkPlaceInWords(const HostList& list) {
  const std::int64_t at = list.mark.offset;
  const std::int64_t after = static_cast<std::int64_t>(list.bytes.size()) - at - 1;
  return "at byte " + std::to_string(at + 1) + " of " + std::to_string(list.bytes.size()) + ", on line " +
         std::to_string(LineNumberAt(list.bytes, static_cast<size_t>(at))) + ", with " +
         CountInWords(after, "byte", "bytes") + " after it";
}

// ---- The hint after the end -------------------------------------------------------------

// The line kept for after the end, to be taken back by the next hint.
static std::string& DriveHintLine() {
  static std::string line;
  return line;
}

void NoteDriveHint(const std::string& hint) {
  TakeBackFromTheEnd(DriveHintLine());
  DriveHintLine() = hint.empty() ? "" : "wdkins: " + WithoutControlBytes(hint);
  SayAfterTheEnd(DriveHintLine());
}
