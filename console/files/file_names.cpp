// File-name resolution: DOS drive letters mapped to directories of this machine, and
// names found without regard to ASCII case.

#include "console/files/file_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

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

// Both paths resolved by the system, links and all, so that one lying under the other
// is seen whatever way each was given. Only a name for the words comes of it: nothing
// is opened or made through it, so the link rule's one opening is not needed here.
std::string DosPathOf(const DriveMap& drives, const std::string& path) {
  if (!ValidPath(path)) return "";
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return "";
  const std::string resolved = real;
  std::free(real);
  for (size_t i = 0; i < drives.directory.size(); ++i) {
    if (drives.directory[i].empty()) continue;
    char* root_real = ::realpath(drives.directory[i].c_str(), nullptr);
    if (!root_real) continue;
    std::string root = root_real;
    std::free(root_real);
    if (root != "/") root += '/';
    if (resolved + '/' != root && resolved.compare(0, root.size(), root) != 0) continue;
    std::string rest = resolved.size() > root.size() ? resolved.substr(root.size()) : std::string();
    for (char& c : rest)
      if (c == '/') c = '\\';
    return std::string(1, static_cast<char>('a' + i)) + ":\\" + rest;
  }
  return "";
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

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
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
  // In its one form first, so that "vorn." finds vorn as DOS does.
  for (const std::string& name : DosNames(ResolvedDosPath(typed).substr(2))) {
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

// The part before the first dot and the part after it.
static void SplitAtDot(const std::string& name, std::string& stem, std::string& extension) {
  const size_t dot = name.find('.');
  stem = name.substr(0, dot);
  extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool IsDosName(const std::string& name) {
  std::string stem, extension;
  SplitAtDot(name, stem, extension);
  if (stem.empty() || stem.size() > 8 || extension.size() > 3) return false;
  if (name.find('.') != std::string::npos && extension.empty()) return false;
  return std::all_of(stem.begin(), stem.end(), IsDosCharacter) &&
         std::all_of(extension.begin(), extension.end(), IsDosCharacter);
}

std::string DosDeviceOf(const std::string& name) {
  std::string stem, extension;
  SplitAtDot(name, stem, extension);
  for (const char* device :
       {"CON", "PRN", "AUX", "NUL", "CLOCK$", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"})
    if (SameNameIgnoringCase(stem, device)) return device;
  return "";
}

DosNameKind KindOfDosName(const std::string& name) {
  if (!DosDeviceOf(name).empty()) return DosNameKind::kDevice;
  if (IsDosName(name)) return DosNameKind::kDosName;
  for (unsigned char c : name)
    if (c < 32 || c >= 127) return DosNameKind::kUnreadable;
  std::string stem, extension;
  SplitAtDot(name, stem, extension);
  const bool shaped = stem.size() <= 8 && extension.size() <= 3 && extension.find('.') == std::string::npos &&
                      name.find(' ') == std::string::npos && name != "." && name != ".." && name.back() != '.';
  return shaped ? DosNameKind::kListedAsIs : DosNameKind::kMadeUp;
}

std::string WhyNoDosName(const std::string& name) {
  if (!name.empty() && name[0] == '.') return "it begins with a dot";
  for (char c : name)
    if (!IsDosCharacter(c) && c != '.') return std::string("it holds ") + c;
  return "it is no DOS name";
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

std::string ResolvedDosPath(const std::string& typed) {
  if (!TypedDriveLetter(typed) || FullDosPath(typed) != typed) return typed;
  std::vector<std::string> kept;
  for (std::string name : DosNames(typed.substr(3))) {
    if (name.size() > 1 && name.back() == '.' && name != "..") name.pop_back();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(name);
  }
  std::string path = typed.substr(0, 2) + "\\";
  for (size_t i = 0; i < kept.size(); ++i) path += (i ? "\\" : "") + kept[i];
  return path;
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

// The stem and extension of the name the emulator makes up for `name`, before its "~".
void MadeUpParts(const std::string& name, std::string& stem, std::string& extension) {
  const std::string dos = DosNameFor(name);
  const size_t dot = dos.find('.');
  stem = dos.substr(0, dot);
  extension = dot == std::string::npos ? std::string() : dos.substr(dot + 1);
}

// The entries of `directory` shown under a made-up name that starts as `start` and
// ends in `extension`.
std::vector<std::string> EntriesWithMadeUpStart(const std::string& directory, const std::string& start,
                                                const std::string& extension) {
  std::vector<std::string> behind;
  for (const std::string& name : EntriesOf(directory)) {
    if (KindOfDosName(name) != DosNameKind::kMadeUp) continue;
    std::string stem, ext;
    MadeUpParts(name, stem, ext);
    if (stem.compare(0, start.size(), start) == 0 && ext == extension) behind.push_back(name);
  }
  return behind;
}

// The DOS name for `name`, when no entry of `directory` has it in any case.
std::string FreeDosNameFor(const std::string& directory, const std::string& name) {
  const std::string dos = DosNameFor(name);
  if (dos.empty()) return "";
  for (const std::string& entry : EntriesOf(directory))
    if (SameNameIgnoringCase(entry, dos)) return "";
  return dos;
}

// The entries of `directory` DOS shows otherwise that a typed `name` may have meant:
// one of its DOS name with no DOS name itself ("wdk " for wdk), or one with a
// backslash in it that begins with it ("a\b" for a\b).
std::vector<std::string> EntriesMeantBy(const std::string& directory, const std::string& name) {
  std::vector<std::string> meant;
  for (const std::string& entry : EntriesOf(directory)) {
    const bool other_spelling = !IsDosName(entry) && SameNameIgnoringCase(DosNameFor(entry), name);
    const bool backslash = entry.size() > name.size() && entry[name.size()] == '\\' &&
                           SameNameIgnoringCase(entry.substr(0, name.size()), name);
    if (other_spelling || backslash) meant.push_back(entry);
  }
  return meant;
}

}  // namespace

std::vector<std::string> EntriesBehindMadeUpName(const std::string& directory, const std::string& name) {
  std::string start, extension;
  if (!LooksLikeMadeUpName(name, start, extension)) return {};
  std::vector<std::string> behind;
  for (const std::string& entry : EntriesWithMadeUpStart(directory, start, extension))
    if (!SameNameIgnoringCase(entry, name)) behind.push_back(entry);
  return behind;
}

std::string MadeUpDosNameInWords(const std::string& directory, const std::string& name) {
  std::string stem, extension;
  MadeUpParts(name, stem, extension);
  // Up to nine the number takes one digit, and the stem its first six characters.
  const std::string start = stem.substr(0, 6);
  const size_t count = std::max<size_t>(1, EntriesWithMadeUpStart(directory, start, extension).size() +
                                               (FindName(directory, name).found == NameLookup::Found::kMissing));
  auto numbered = [&](size_t n) {
    const std::string number = std::to_string(n);
    return stem.substr(0, std::min<size_t>(6, 8 - 1 - number.size())) + "~" + number +
           (extension.empty() ? "" : "." + extension);
  };
  return count == 1 ? numbered(1) : numbered(1) + " to " + numbered(count);
}

static bool IsThere(NameLookup::Found found) {
  return found == NameLookup::Found::kExact || found == NameLookup::Found::kCaseVariant;
}

DosPathProblem FindDosPathProblem(const DriveMap& drives, const std::string& typed, bool folder_there) {
  DosPathProblem problem;
  if (!OnMappedDrive(drives, typed)) return problem;
  if (FullDosPath(typed) != typed) {
    problem.kind = DosPathProblem::Kind::kDriveRelative;
    return problem;
  }
  const std::string path = ResolvedDosPath(typed);
  using Kind = DosPathProblem::Kind;
  // Followed down from the drive's directory as far as the folders are there; past a
  // missing one only the typed names are left to judge.
  std::string here = DriveDirectory(drives, typed[0]);
  bool on_disk = true;
  // A folder that is not there, or no folder, is told once the names and the length
  // are known to be DOS's.
  DosPathProblem absent;
  for (const std::string& name : DosNames(path.substr(3))) {
    if (name.empty()) continue;
    if (folder_there && on_disk && KindOfName(here) != FileKind::kDirectory) break;
    const NameLookup step = on_disk ? FindName(here, name) : NameLookup{};
    problem.typed_name = name;
    if (step.found == NameLookup::Found::kSeveral) {
      problem.kind = Kind::kSeveral;
      for (const std::string& v : step.variants) problem.folders.push_back(PathInDirectory(here, v));
      return problem;
    }
    const bool there = IsThere(step.found);
    const std::string device = DosDeviceOf(name);
    if (!device.empty()) {
      problem.kind = Kind::kDevice;
      problem.device = device;
      return problem;
    }
    if (!IsDosName(name)) {
      problem.kind = Kind::kNoDosName;
      problem.name_kind = KindOfDosName(name);
      problem.folder = there ? PathInDirectory(here, step.name) : std::string();
      problem.suggestion = on_disk ? FreeDosNameFor(here, there ? step.name : name) : DosNameFor(name);
      return problem;
    }
    if (on_disk) {
      const std::vector<std::string> behind = EntriesBehindMadeUpName(here, name);
      if (!behind.empty()) {
        problem.kind = Kind::kShortName;
        for (const std::string& folder : behind) problem.folders.push_back(PathInDirectory(here, folder));
        problem.folder = there ? PathInDirectory(here, step.name) : std::string();
        problem.suggestion = behind.size() == 1 && !there ? FreeDosNameFor(here, behind[0]) : std::string();
        return problem;
      }
    }
    if (folder_there && on_disk && !there) {
      absent = problem;
      absent.kind = Kind::kMissing;
      absent.folder = here;
      for (const std::string& entry : EntriesMeantBy(here, name))
        absent.folders.push_back(PathInDirectory(here, entry));
    }
    if (there) here = PathInDirectory(here, step.name);
    on_disk = on_disk && there;
  }
  problem.typed_name.clear();
  if (path.size() - 2 > kLongestDosDirectory) {
    problem.kind = Kind::kTooLong;
    problem.length = path.size() - 2;
    return problem;
  }
  if (absent.kind != Kind::kNone) return absent;
  if (folder_there && on_disk && KindOfName(here) != FileKind::kDirectory) {
    problem.kind = Kind::kNotAFolder;
    problem.folder = here;
    problem.kind_words = KindOfName(here) == FileKind::kNothing ? "a link to nothing" : KindWords(KindOfName(here));
  }
  return problem;
}
