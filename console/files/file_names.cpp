// File-name resolution: DOS drive letters mapped to directories of this machine, and
// names found without regard to ASCII case.

#include "console/files/file_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "console/files/file_access.h"
#include "console/files/file_opening.h"

// A name the system could be handed: not empty, no NUL, no separator.
static bool UsableName(const Text& name) { return ValidPath(name) && name.find('/') == Text::npos; }

static bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

static int DriveIndex(char letter) { return UpperCaseAscii(static_cast<unsigned char>(letter)) - 'A'; }

// ---- Drives ----------------------------------------------------------------------

Text AddDriveMapping(DriveMap& drives, const Text& mapping) {
  if (mapping.size() < 3 || !IsAsciiLetter(mapping[0]) || mapping[1] != '=')
    return "--drive needs LETTER=DIR, not '" + Printable(mapping) + "'";
  Text& slot = drives.directory[DriveIndex(mapping[0])];
  Text dir = mapping.substr(2);
  char letter = static_cast<char>(UpperCaseAscii(static_cast<unsigned char>(mapping[0])));
  if (!slot.empty()) return "--drive " + Text(1, letter) + " given twice";
  if (KindOfName(dir) != FileKind::kDirectory)
    return "--drive " + Text(1, letter) + ": '" + Printable(dir) + "' is no directory";
  slot = dir;
  return "";
}

Text DriveDirectory(const DriveMap& drives, char letter) {
  return IsAsciiLetter(letter) ? drives.directory[DriveIndex(letter)] : Text();
}

char TypedDriveLetter(const Text& typed) {
  if (typed.size() < 2 || typed[1] != ':' || !IsAsciiLetter(typed[0])) return 0;
  return static_cast<char>(UpperCaseAscii(static_cast<unsigned char>(typed[0])));
}

bool OnMappedDrive(const DriveMap& drives, const Text& typed) {
  char letter = TypedDriveLetter(typed);
  return letter != 0 && !DriveDirectory(drives, letter).empty();
}

// ---- Names -----------------------------------------------------------------------

bool SameNameIgnoringCase(const Text& a, const Text& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpperCaseAscii(static_cast<unsigned char>(x)) == UpperCaseAscii(static_cast<unsigned char>(y));
         });
}

Text PathInDirectory(const Text& directory, const Text& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

bool ListEntries(const Text& directory, std::vector<Text>& entries) {
  int fd = -1;
  FileKind found = FileKind::kNothing;
  const OpenRules rules = {.flags = O_RDONLY | O_DIRECTORY, .directory = true};
  if (OpenUserFile(directory.empty() ? "." : directory, rules, fd, found) != 0) return false;
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    ::close(fd);
    return false;
  }
  while (const dirent* entry = ::readdir(listing)) entries.emplace_back(entry->d_name);
  ::closedir(listing);
  return true;
}

// A folder others may pass through but not list: only the exact name can be asked
// for, and the entry itself (a link included) is what counts.
static NameLookup::Found ExactEntry(const Text& path) {
  return KindOfName(path, Links::kRefused) != FileKind::kNothing ? NameLookup::Found::kExact : NameLookup::Found::kMissing;
}

// DOS sees one name where this machine may hold several that differ in case, and
// which of them a DOS program gets depends on the order of the listing: with two or
// more, even one of the exact name is no answer.
NameLookup FindNameAmong(const Text& directory, const Text& name, bool listed, const std::vector<Text>& entries) {
  NameLookup result;
  result.path = PathInDirectory(directory, name);
  result.name = name;
  if (!UsableName(name) || !ValidPath(result.path)) return result;
  if (!listed) {
    result.found = ExactEntry(result.path);
    return result;
  }
  std::vector<Text> same;
  for (const Text& entry : entries)
    if (SameNameIgnoringCase(entry, name)) same.push_back(entry);
  std::sort(same.begin(), same.end());
  if (same.size() == 1) {
    result.found = same[0] == name ? NameLookup::Found::kExact : NameLookup::Found::kCaseVariant;
    result.path = PathInDirectory(directory, same[0]);
    result.name = same[0];
  } else if (same.size() > 1) {
    result.found = NameLookup::Found::kSeveral;
    result.path.clear();
    result.variants = std::move(same);
    result.directory = directory;
  }
  return result;
}

NameLookup FindName(const Text& directory, const Text& name) { return FindNames(directory, {name})[0]; }

std::vector<NameLookup> FindNames(const Text& directory, const std::vector<Text>& names) {
  std::vector<Text> entries;
  const bool listed = ListEntries(directory, entries);
  std::vector<NameLookup> found;
  for (const Text& name : names) found.push_back(FindNameAmong(directory, name, listed, entries));
  return found;
}

Text PlaceOfSeveralNames(const NameLookup& lookup) {
  if (lookup.directory.empty()) return "this directory";
  if (lookup.typed_directory.empty() || lookup.typed_directory == lookup.directory) return lookup.directory;
  return lookup.typed_directory + " (" + lookup.directory + ")";
}

// ---- Typed directories -------------------------------------------------------------

// The names of a typed DOS path after its drive, split at "\" and "/".
static std::vector<Text> DosNames(const Text& rest) {
  std::vector<Text> names;
  Text current;
  for (char c : rest) {
    if (c == '\\' || c == '/') {
      names.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  names.push_back(current);
  return names;
}

// The worse of two outcomes for a path: a missing name outweighs a case variant.
static NameLookup::Found Worse(NameLookup::Found a, NameLookup::Found b) { return std::max(a, b); }

NameLookup ResolveDirectory(const DriveMap& drives, const Text& typed) {
  NameLookup result;
  Text root = TypedDriveLetter(typed) ? DriveDirectory(drives, typed[0]) : Text();
  if (root.empty()) {
    result.found = NameLookup::Found::kExact;
    result.path = typed;
    return result;
  }
  // The names found so far below the root, each with how it was found; ".." takes
  // one off, and at the root it has none to take, as DOS stops there.
  std::vector<Text> found_names, typed_names;
  std::vector<NameLookup::Found> how;
  for (const Text& name : DosNames(typed.substr(2))) {
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!found_names.empty()) found_names.pop_back(), typed_names.pop_back(), how.pop_back();
      continue;
    }
    Text here = root;
    for (const Text& n : found_names) here = PathInDirectory(here, n);
    NameLookup step = FindName(here, name);
    if (step.found == NameLookup::Found::kSeveral) {
      step.typed_directory = typed.substr(0, 2) + "\\";
      for (size_t i = 0; i < typed_names.size(); ++i) step.typed_directory += (i ? "\\" : "") + typed_names[i];
      return step;
    }
    found_names.push_back(step.name);
    typed_names.push_back(name);
    how.push_back(step.found);
  }
  result.found = NameLookup::Found::kExact;
  result.path = root;
  for (size_t i = 0; i < found_names.size(); ++i) {
    result.path = PathInDirectory(result.path, found_names[i]);
    result.found = Worse(result.found, how[i]);
  }
  return result;
}

NameLookup LocateFile(const DriveMap& drives, const Text& typed_directory, const Text& name) {
  NameLookup dir = ResolveDirectory(drives, typed_directory);
  if (dir.found == NameLookup::Found::kSeveral) return dir;
  NameLookup file = FindName(dir.path, name);
  if (file.found == NameLookup::Found::kSeveral) file.typed_directory = typed_directory;
  return file;
}

// ---- What DOS can name and open -------------------------------------------------------

// The characters DOS takes in a name besides letters and digits.
static bool IsDosMark(char c) { return c != '\0' && Text("!#$%&'()-@^_`{}~").find(c) != Text::npos; }

static bool IsDosCharacter(char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9') || IsDosMark(c); }

bool IsDosName(const Text& name) {
  const size_t dot = name.find('.');
  const Text stem = name.substr(0, dot);
  const Text extension = dot == Text::npos ? Text() : name.substr(dot + 1);
  if (stem.empty() || stem.size() > 8 || extension.size() > 3) return false;
  if (dot != Text::npos && extension.empty()) return false;
  return std::all_of(stem.begin(), stem.end(), IsDosCharacter) &&
         std::all_of(extension.begin(), extension.end(), IsDosCharacter);
}

// The characters of `part` DOS keeps, in capitals, at most `most` of them.
static Text DosCharactersOf(const Text& part, size_t most) {
  Text kept;
  for (char c : part)
    if (IsDosCharacter(c) && kept.size() < most) kept += static_cast<char>(UpperCaseAscii(static_cast<unsigned char>(c)));
  return kept;
}

Text DosNameFor(const Text& name) {
  const size_t dot = name.rfind('.');
  const bool has_extension = dot != Text::npos && dot > 0;
  const Text stem = DosCharactersOf(has_extension ? name.substr(0, dot) : name, 8);
  const Text extension = has_extension ? DosCharactersOf(name.substr(dot + 1), 3) : Text();
  if (stem.empty()) return "";
  return extension.empty() ? stem : stem + "." + extension;
}

Text FullDosPath(const Text& typed) {
  if (!TypedDriveLetter(typed) || (typed.size() > 2 && (typed[2] == '\\' || typed[2] == '/'))) return typed;
  return typed.substr(0, 2) + "\\" + typed.substr(2);
}

namespace {

// "VORNGA~1", "VORN~12.ME": a stem that ends in "~" and digits, as the emulator makes
// up for a name that is no DOS name. `start` is what comes before the "~".
bool LooksLikeMadeUpName(const Text& name, Text& start, Text& extension) {
  const size_t dot = name.find('.');
  const Text stem = name.substr(0, dot);
  const size_t tilde = stem.rfind('~');
  if (tilde == Text::npos || tilde == 0 || tilde + 1 == stem.size()) return false;
  for (size_t i = tilde + 1; i < stem.size(); ++i)
    if (stem[i] < '0' || stem[i] > '9') return false;
  start = DosCharactersOf(stem.substr(0, tilde), 8);
  extension = dot == Text::npos ? Text() : DosCharactersOf(name.substr(dot + 1), 3);
  return true;
}

// The entries of `directory` but "." and "..", in byte order; none when it cannot be
// listed.
std::vector<Text> EntriesOf(const Text& directory) {
  std::vector<Text> entries, names;
  ListEntries(directory, entries);
  for (const Text& name : entries)
    if (name != "." && name != "..") names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// The folders of `directory` whose names are no DOS names and whose made-up short
// name would start as `start` and end in `extension`.
std::vector<Text> FoldersBehindMadeUpName(const Text& directory, const Text& start, const Text& extension) {
  std::vector<Text> folders;
  for (const Text& name : EntriesOf(directory)) {
    if (IsDosName(name)) continue;
    const Text dos = DosNameFor(name);
    const size_t dot = dos.find('.');
    const Text stem = dos.substr(0, dot), ext = dot == Text::npos ? Text() : dos.substr(dot + 1);
    if (stem.compare(0, start.size(), start) == 0 && ext == extension) folders.push_back(name);
  }
  return folders;
}

// The DOS name for `name`, when no entry of `directory` has it in any case.
Text FreeDosNameFor(const Text& directory, const Text& name) {
  const Text dos = DosNameFor(name);
  if (dos.empty()) return "";
  for (const Text& entry : EntriesOf(directory))
    if (SameNameIgnoringCase(entry, dos)) return "";
  return dos;
}

}  // namespace

DosPathProblem FindDosPathProblem(const DriveMap& drives, const Text& typed) {
  DosPathProblem problem;
  if (!OnMappedDrive(drives, typed)) return problem;
  if (FullDosPath(typed) != typed) {
    problem.kind = DosPathProblem::Kind::kDriveRelative;
    return problem;
  }
  // Followed down from the drive's directory as far as the folders are there; past a
  // missing one only the typed names are left to judge.
  std::vector<Text> found;
  bool on_disk = true;
  for (const Text& name : DosNames(typed.substr(3))) {
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (on_disk && !found.empty()) found.pop_back();
      continue;
    }
    Text here = DriveDirectory(drives, typed[0]);
    for (const Text& n : found) here = PathInDirectory(here, n);
    const NameLookup step = on_disk ? FindName(here, name) : NameLookup{};
    const bool there = step.found == NameLookup::Found::kExact || step.found == NameLookup::Found::kCaseVariant;
    Text start, extension;
    if (!IsDosName(name)) {
      problem.kind = DosPathProblem::Kind::kNoDosName;
      problem.typed_name = name;
      problem.folder = there ? PathInDirectory(here, step.name) : Text();
      problem.suggestion = on_disk ? FreeDosNameFor(here, there ? step.name : name) : DosNameFor(name);
      return problem;
    }
    if (on_disk && step.found == NameLookup::Found::kMissing && LooksLikeMadeUpName(name, start, extension)) {
      std::vector<Text> behind = FoldersBehindMadeUpName(here, start, extension);
      if (!behind.empty()) {
        problem.kind = DosPathProblem::Kind::kShortName;
        problem.typed_name = name;
        for (const Text& folder : behind) problem.folders.push_back(PathInDirectory(here, folder));
        problem.suggestion = behind.size() == 1 ? FreeDosNameFor(here, behind[0]) : Text();
        return problem;
      }
    }
    on_disk = on_disk && there;
    if (on_disk) found.push_back(step.name);
  }
  if (typed.size() - 2 > kLongestDosDirectory) {
    problem.kind = DosPathProblem::Kind::kTooLong;
    problem.length = typed.size() - 2;
  }
  return problem;
}
