// File-name resolution: DOS drive letters mapped to directories of this machine, and
// names found without regard to ASCII case.

#include "console/files/file_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

// A name the system could be handed: not empty, no NUL, no separator.
static bool UsableName(const Text& name) {
  return !name.empty() && name.find('\0') == Text::npos && name.find('/') == Text::npos;
}

static bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

static int DriveIndex(char letter) { return UpperCaseAscii(static_cast<unsigned char>(letter)) - 'A'; }

// ---- Drives ----------------------------------------------------------------------

Text AddDriveMapping(DriveMap& drives, const Text& mapping) {
  if (mapping.size() < 3 || !IsAsciiLetter(mapping[0]) || mapping[1] != '=')
    return "--drive needs LETTER=DIR, not '" + mapping + "'";
  Text& slot = drives.directory[DriveIndex(mapping[0])];
  Text dir = mapping.substr(2);
  char letter = static_cast<char>(UpperCaseAscii(static_cast<unsigned char>(mapping[0])));
  if (!slot.empty()) return "--drive " + Text(1, letter) + " given twice";
  struct stat st;
  if (dir.find('\0') != Text::npos || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return "--drive " + Text(1, letter) + ": '" + dir + "' is no directory";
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

// The entries of `directory` whose names are `name` but for case, the exact one
// included, in byte order. False when the directory cannot be listed.
static bool ListSameNames(const Text& directory, const Text& name, std::vector<Text>& found) {
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!listing) return false;
  while (const dirent* entry = ::readdir(listing)) {
    Text entry_name = entry->d_name;
    if (SameNameIgnoringCase(entry_name, name)) found.push_back(entry_name);
  }
  ::closedir(listing);
  std::sort(found.begin(), found.end());
  return true;
}

// A folder others may pass through but not list: only the exact name can be asked
// for, and the entry itself (a link included) is what counts.
static NameLookup::Found ExactEntry(const Text& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? NameLookup::Found::kExact : NameLookup::Found::kMissing;
}

// DOS sees one name where this machine may hold several that differ in case, and
// which of them a DOS program gets depends on the order of the listing: with two or
// more, even one of the exact name is no answer.
NameLookup FindName(const Text& directory, const Text& name) {
  NameLookup result;
  result.path = PathInDirectory(directory, name);
  result.name = name;
  if (!UsableName(name) || directory.find('\0') != Text::npos) return result;
  std::vector<Text> same;
  if (!ListSameNames(directory, name, same)) {
    result.found = ExactEntry(result.path);
  } else if (same.size() == 1) {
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
