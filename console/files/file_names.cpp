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
static bool UsableName(const std::string& name) { return ValidPath(name) && name.find('/') == std::string::npos; }

static bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

static int DriveIndex(char letter) { return UpperCaseAscii(static_cast<unsigned char>(letter)) - 'A'; }

// ---- Drives ----------------------------------------------------------------------

std::string AddDriveMapping(DriveMap& drives, const std::string& mapping) {
  if (mapping.size() < 3 || !IsAsciiLetter(mapping[0]) || mapping[1] != '=')
    return "--drive needs LETTER=DIR, not '" + Printable(mapping) + "'";
  std::string& slot = drives.directory[DriveIndex(mapping[0])];
  std::string dir = mapping.substr(2);
  char letter = static_cast<char>(UpperCaseAscii(static_cast<unsigned char>(mapping[0])));
  if (!slot.empty()) return "--drive " + std::string(1, letter) + " given twice";
  if (KindOfName(dir) != FileKind::kDirectory)
    return "--drive " + std::string(1, letter) + ": '" + Printable(dir) + "' is no directory";
  slot = dir;
  return "";
}

std::string DriveDirectory(const DriveMap& drives, char letter) {
  return IsAsciiLetter(letter) ? drives.directory[DriveIndex(letter)] : std::string();
}

char TypedDriveLetter(const std::string& typed) {
  if (typed.size() < 2 || typed[1] != ':' || !IsAsciiLetter(typed[0])) return 0;
  return static_cast<char>(UpperCaseAscii(static_cast<unsigned char>(typed[0])));
}

bool OnMappedDrive(const DriveMap& drives, const std::string& typed) {
  char letter = TypedDriveLetter(typed);
  return letter != 0 && !DriveDirectory(drives, letter).empty();
}

// ---- Names -----------------------------------------------------------------------

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpperCaseAscii(static_cast<unsigned char>(x)) == UpperCaseAscii(static_cast<unsigned char>(y));
         });
}

std::string PathInDirectory(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ListEntries(const std::string& directory, std::vector<std::string>& entries) {
  int fd = -1;
  FileKind found = FileKind::kNothing;
  const OpenRules rules = {.flags = O_RDONLY | O_DIRECTORY, .directory = true};
  if (OpenUserFile(directory.empty() ? "." : directory, rules, fd, found) != 0) return false;
  return ListEntriesOf(fd, entries);
}

// A folder others may pass through but not list: only the exact name can be asked
// for, and the entry itself (a link included) is what counts.
static NameLookup::Found ExactEntry(const std::string& path) {
  return KindOfName(path, Links::kRefused) != FileKind::kNothing ? NameLookup::Found::kExact
                                                                 : NameLookup::Found::kMissing;
}

// DOS sees one name where this machine may hold several that differ in case, and
// which of them a DOS program gets depends on the order of the listing: with two or
// more, even one of the exact name is no answer.
NameLookup FindNameAmong(const std::string& directory, const std::string& name, bool listed,
                         const std::vector<std::string>& entries) {
  NameLookup result;
  result.path = PathInDirectory(directory, name);
  result.name = name;
  if (!UsableName(name) || !ValidPath(result.path)) return result;
  if (!listed) {
    result.found = ExactEntry(result.path);
    return result;
  }
  std::vector<std::string> same;
  for (const std::string& entry : entries)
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

NameLookup FindName(const std::string& directory, const std::string& name) { return FindNames(directory, {name})[0]; }

NameLookup FindNameOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return FindName("", path);
  NameLookup found = FindName(path.substr(0, slash + 1), path.substr(slash + 1));
  if (found.found == NameLookup::Found::kMissing) found.path = path;  // as given, not rebuilt
  return found;
}

std::vector<NameLookup> FindNames(const std::string& directory, const std::vector<std::string>& names) {
  std::vector<std::string> entries;
  const bool listed = ListEntries(directory, entries);
  std::vector<NameLookup> found;
  for (const std::string& name : names) found.push_back(FindNameAmong(directory, name, listed, entries));
  return found;
}

std::string PlaceOfSeveralNames(const NameLookup& lookup) {
  if (lookup.directory.empty()) return "this directory";
  if (lookup.typed_directory.empty() || lookup.typed_directory == lookup.directory) return lookup.directory;
  return lookup.typed_directory + " (" + lookup.directory + ")";
}

// ---- Typed directories -------------------------------------------------------------

// The names of a typed DOS path after its drive, split at "\" and "/".
static std::vector<std::string> DosNames(const std::string& rest) {
  std::vector<std::string> names;
  std::string current;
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

NameLookup ResolveDirectory(const DriveMap& drives, const std::string& typed) {
  NameLookup result;
  std::string root = TypedDriveLetter(typed) ? DriveDirectory(drives, typed[0]) : std::string();
  if (root.empty()) {
    result.found = NameLookup::Found::kExact;
    result.path = typed;
    return result;
  }
  // The names found so far below the root, each with how it was found; ".." takes
  // one off, and at the root it has none to take, as DOS stops there.
  std::vector<std::string> found_names, typed_names;
  std::vector<NameLookup::Found> how;
  for (const std::string& name : DosNames(typed.substr(2))) {
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!found_names.empty()) found_names.pop_back(), typed_names.pop_back(), how.pop_back();
      continue;
    }
    std::string here = root;
    for (const std::string& n : found_names) here = PathInDirectory(here, n);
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

NameLookup LocateFile(const DriveMap& drives, const std::string& typed_directory, const std::string& name) {
  NameLookup dir = ResolveDirectory(drives, typed_directory);
  if (dir.found == NameLookup::Found::kSeveral) return dir;
  NameLookup file = FindName(dir.path, name);
  if (file.found == NameLookup::Found::kSeveral) file.typed_directory = typed_directory;
  return file;
}

// ---- What DOS can name and open -------------------------------------------------------

// The characters DOS takes in a name besides letters and digits.
static bool IsDosMark(char c) { return c != '\0' && std::string("!#$%&'()-@^_`{}~").find(c) != std::string::npos; }

static bool IsDosCharacter(char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9') || IsDosMark(c); }

bool IsDosName(const std::string& name) {
  const size_t dot = name.find('.');
  const std::string stem = name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (stem.empty() || stem.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string::npos && extension.empty()) return false;
  return std::all_of(stem.begin(), stem.end(), IsDosCharacter) &&
         std::all_of(extension.begin(), extension.end(), IsDosCharacter);
}

// The characters of `part` DOS keeps, in capitals, at most `most` of them.
static std::string DosCharactersOf(const std::string& part, size_t most) {
  std::string kept;
  for (char c : part)
    if (IsDosCharacter(c) && kept.size() < most)
      kept += static_cast<char>(UpperCaseAscii(static_cast<unsigned char>(c)));
  return kept;
}

std::string DosNameFor(const std::string& name) {
  const size_t dot = name.rfind('.');
  const bool has_extension = dot != std::string::npos && dot > 0;
  const std::string stem = DosCharactersOf(has_extension ? name.substr(0, dot) : name, 8);
  const std::string extension = has_extension ? DosCharactersOf(name.substr(dot + 1), 3) : std::string();
  if (stem.empty()) return "";
  return extension.empty() ? stem : stem + "." + extension;
}

std::string FullDosPath(const std::string& typed) {
  if (!TypedDriveLetter(typed) || (typed.size() > 2 && (typed[2] == '\\' || typed[2] == '/'))) return typed;
  return typed.substr(0, 2) + "\\" + typed.substr(2);
}

namespace {

// "VORNGA~1", "VORN~12.ME": a stem that ends in "~" and digits, as the emulator makes
// up for a name that is no DOS name. `start` is what comes before the "~".
bool LooksLikeMadeUpName(const std::string& name, std::string& start, std::string& extension) {
  const size_t dot = name.find('.');
  const std::string stem = name.substr(0, dot);
  const size_t tilde = stem.rfind('~');
  if (tilde == std::string::npos || tilde == 0 || tilde + 1 == stem.size()) return false;
  for (size_t i = tilde + 1; i < stem.size(); ++i)
    if (stem[i] < '0' || stem[i] > '9') return false;
  start = DosCharactersOf(stem.substr(0, tilde), 8);
  extension = dot == std::string::npos ? std::string() : DosCharactersOf(name.substr(dot + 1), 3);
  return true;
}

// The entries of `directory` but "." and "..", in byte order; none when it cannot be
// listed.
std::vector<std::string> EntriesOf(const std::string& directory) {
  std::vector<std::string> entries, names;
  ListEntries(directory, entries);
  for (const std::string& name : entries)
    if (name != "." && name != "..") names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// The folders of `directory` whose names are no DOS names and whose made-up short
// name would start as `start` and end in `extension`.
std::vector<std::string> FoldersBehindMadeUpName(const std::string& directory, const std::string& start,
                                                 const std::string& extension) {
  std::vector<std::string> folders;
  for (const std::string& name : EntriesOf(directory)) {
    if (IsDosName(name)) continue;
    const std::string dos = DosNameFor(name);
    const size_t dot = dos.find('.');
    const std::string stem = dos.substr(0, dot), ext = dot == std::string::npos ? std::string() : dos.substr(dot + 1);
    if (stem.compare(0, start.size(), start) == 0 && ext == extension) folders.push_back(name);
  }
  return folders;
}

// The DOS name for `name`, when no entry of `directory` has it in any case.
std::string FreeDosNameFor(const std::string& directory, const std::string& name) {
  const std::string dos = DosNameFor(name);
  if (dos.empty()) return "";
  for (const std::string& entry : EntriesOf(directory))
    if (SameNameIgnoringCase(entry, dos)) return "";
  return dos;
}

}  // namespace

DosPathProblem FindDosPathProblem(const DriveMap& drives, const std::string& typed) {
  DosPathProblem problem;
  if (!OnMappedDrive(drives, typed)) return problem;
  if (FullDosPath(typed) != typed) {
    problem.kind = DosPathProblem::Kind::kDriveRelative;
    return problem;
  }
  // Followed down from the drive's directory as far as the folders are there; past a
  // missing one only the typed names are left to judge.
  std::vector<std::string> found;
  bool on_disk = true;
  for (const std::string& name : DosNames(typed.substr(3))) {
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (on_disk && !found.empty()) found.pop_back();
      continue;
    }
    std::string here = DriveDirectory(drives, typed[0]);
    for (const std::string& n : found) here = PathInDirectory(here, n);
    const NameLookup step = on_disk ? FindName(here, name) : NameLookup{};
    const bool there = step.found == NameLookup::Found::kExact || step.found == NameLookup::Found::kCaseVariant;
    std::string start, extension;
    if (!IsDosName(name)) {
      problem.kind = DosPathProblem::Kind::kNoDosName;
      problem.typed_name = name;
      problem.folder = there ? PathInDirectory(here, step.name) : std::string();
      problem.suggestion = on_disk ? FreeDosNameFor(here, there ? step.name : name) : DosNameFor(name);
      return problem;
    }
    if (on_disk && step.found == NameLookup::Found::kMissing && LooksLikeMadeUpName(name, start, extension)) {
      std::vector<std::string> behind = FoldersBehindMadeUpName(here, start, extension);
      if (!behind.empty()) {
        problem.kind = DosPathProblem::Kind::kShortName;
        problem.typed_name = name;
        for (const std::string& folder : behind) problem.folders.push_back(PathInDirectory(here, folder));
        problem.suggestion = behind.size() == 1 ? FreeDosNameFor(here, behind[0]) : std::string();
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
