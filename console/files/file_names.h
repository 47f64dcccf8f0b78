// File names as the game's DOS programs write them, found on this machine: drive
// letters that stand for directories here, and fixed names found whatever their case.
// Names are compared with ASCII case folding only. Nothing here creates a directory
// or renames an entry: it only looks.
#pragma once

#include <array>
#include <vector>

#include "console/text.h"

// ---- Drives ----------------------------------------------------------------------

// The directory of this machine that stands for each DOS drive letter A to Z.
struct DriveMap {
  std::array<std::string, 26> directory;  // "" : the letter is not mapped
};

// Adds one "LETTER=DIR" (the letter in any case; DIR an existing directory). Returns
// "" when it is taken, else what is wrong with it, for the command line's refusal,
// with the value's control bytes escaped.
std::string AddDriveMapping(DriveMap& drives, const std::string& mapping);

// The directory that stands for `letter` (any case), or "" when it is not mapped.
std::string DriveDirectory(const DriveMap& drives, char letter);

// The drive letter a typed DOS path starts with (c:\vorn gives 'C'), upper-cased;
// 0 when it starts with none.
char TypedDriveLetter(const std::string& typed);

// True when the typed path starts with a drive letter that the map holds.
bool OnMappedDrive(const DriveMap& drives, const std::string& typed);

// The DOS path of a directory of this machine that lies on a mapped drive ("c:\VORN"
// for the drive's VORN), its names as they are there; "" when it lies on none or is
// not there.
std::string DosPathOf(const DriveMap& drives, const std::string& path);

// ---- Lookups ---------------------------------------------------------------------

struct NameLookup {
  enum class Found {
    kExact,        // the name as asked (or a path that needs no lookup)
    kCaseVariant,  // the one entry whose name differs only in case
    kMissing,      // nothing of that name: `path` holds the name as asked
    kSeveral,      // two or more entries differing only in case, the exact one
                   // among them or not: which one DOS takes is not known. `path` is ""
  };               // in this order: the later outcome is the worse for a path
  Found found = Found::kMissing;
  std::string path;                   // the path to hand to the file services
  std::string name;                   // the entry's name as found; as asked when missing or several
  std::vector<std::string> variants;  // kSeveral: every such name, in byte order
  std::string directory;              // kSeveral: where they lie on this machine ("" : the current directory)
  std::string typed_directory;        // kSeveral under a typed path: where they lie, as typed
};

// Where a lookup's several names lie, for a message: "this directory", the directory
// of this machine, or the typed one with this machine's after it in brackets.
std::string PlaceOfSeveralNames(const NameLookup& lookup);

// True when the two names are the same after folding "a" to "z" to capitals.
bool SameNameIgnoringCase(const std::string& a, const std::string& b);

// The path of `name` in `directory`; "" is the current directory.
std::string PathInDirectory(const std::string& directory, const std::string& name);

// The last name of a path: what follows its last "/", or the whole of it.
std::string BaseNameOf(const std::string& path);

// The folder of a path, for a message: what precedes its last "/" ("/" for "/x"), or
// "." for a bare name.
std::string FolderOf(const std::string& path);

// Finds `name` in `directory` ("" : the current one): the one entry whose name is the
// same but for case, exact or not; two or more are kSeveral. A directory that cannot
// be listed gives the exact name when it is there, else the name as asked.
NameLookup FindName(const std::string& directory, const std::string& name);
// The entry `path` names, found in its folder as FindName finds it there; a missing
// one keeps `path` as given.
NameLookup FindNameOfPath(const std::string& path);
// The same for each of `names`, from one listing of the directory.
std::vector<NameLookup> FindNames(const std::string& directory, const std::vector<std::string>& names);
// The names of the entries of `directory`; false when it cannot be listed. And one
// name found among them (`listed` false: as FindName does without a listing).
bool ListEntries(const std::string& directory, std::vector<std::string>& entries);
NameLookup FindNameAmong(const std::string& directory, const std::string& name, bool listed,
                         const std::vector<std::string>& entries);

// The directory of this machine for a typed one. "C:\VORN\" with C mapped lies under
// C's directory: "\" and "/" separate names, empty names and "." are skipped, ".."
// goes up but never above the drive's directory, and each name is found as FindName
// does; a name that is missing is kept as typed, with the rest after it. A typed
// directory without a mapped drive letter is a path of this machine, as typed (kExact).
NameLookup ResolveDirectory(const DriveMap& drives, const std::string& typed);

// `name` found in the typed directory: ResolveDirectory, then FindName. A directory
// with several variants of one of its names gives that kSeveral; otherwise the outcome
// is the file's own.
NameLookup LocateFile(const DriveMap& drives, const std::string& typed_directory, const std::string& name);

// ---- What DOS can name and open -------------------------------------------------------

// DOS keeps at most 64 characters of a directory after its drive ("c:" and 64 more). A
// file in such a directory, with its name of at most 12, stays within the 81 characters
// the emulator opens.
constexpr size_t kLongestDosDirectory = 64;

// True for a name DOS can be given as it is: 1 to 8 characters, alone or followed by a
// dot and 1 to 3 more, each a letter "a" to "z" in any case, a digit or one of
// ! # $ % & ' ( ) - @ ^ _ ` { } ~. A space, a second dot, the characters DOS keeps for
// its own syntax and every byte past 127 (which this machine spells otherwise) are none.
bool IsDosName(const std::string& name);

// What the emulator makes of a name of this machine, as DOSBox 0.74 lists and opens
// names.
enum class DosNameKind {
  kDosName,     // a DOS name: listed and opened as it is
  kDevice,      // CON, PRN, AUX, NUL, CLOCK$, COM1-COM4, LPT1-LPT3, with any extension or
                // none: DOS opens the device, never a file of that name
  kListedAsIs,  // of the shape of a DOS name (8.3, no space, printable ASCII) but with a
                // character DOS keeps for its syntax (+ , ; = [ ]...) or a leading dot: the
                // emulator lists it as it is, and other DOS programs may refuse or split it
  kMadeUp,      // too long, a space, several dots: the emulator shows it under a name it
                // makes up (QUESTI~1.TXT)
  kUnreadable,  // a byte past 127 or a control byte: spelt otherwise on this machine,
                // so DOS cannot be given it
};
DosNameKind KindOfDosName(const std::string& name);
// Why a name of kind kListedAsIs is no DOS name: "it begins with a dot", "it holds +".
std::string WhyNoDosName(const std::string& name);
// The device a name opens under DOS ("NUL" for "nul.txt"); "" for none.
std::string DosDeviceOf(const std::string& name);

// A DOS name for a folder's name that is none, from its characters DOS keeps, in
// capitals: "VornGame1" gives "VORNGAME", "vorn game" gives "VORNGAME", "vorn.ga.me"
// gives "VORNGA.ME"; "" when nothing is left.
std::string DosNameFor(const std::string& name);

// The name the emulator makes up for a name of kind kMadeUp in `directory`: the first
// characters of DosNameFor, "~" and a number, the extension's three. DOS numbers the
// names of one start in the order it finds them, so with `others` more entries of the
// same start the number is one of 1 to others + 1: "QUESTI~1.TXT", or with others
// "QUESTI~1.TXT to QUESTI~3.TXT".
std::string MadeUpDosNameInWords(const std::string& directory, const std::string& name);

// Entries of `directory` whose names the emulator shows under a made-up name that may
// be `name` ("QUESTI~1.TXT" for "questions.txt"), in byte order; none when `name` is
// not of that form. Such a literal name beside them is one DOS may take for them.
std::vector<std::string> EntriesBehindMadeUpName(const std::string& directory, const std::string& name);

// A typed DOS path in one form, so that it is written and compared alike however it
// was typed: "\" between names, empty names and "." dropped, ".." taking off the name
// before it (at the drive's root it has none, as DOS stops there), and a name's one
// trailing dot dropped, as DOS opens "wdk." as "wdk"; the drive letter and the names
// keep their case, "/" becomes "\". "c:\vorn\wdk\..\wdk\" gives "c:\vorn\wdk",
// "c:\" stays. A path without a drive letter, or one from the drive's current folder
// ("c:vorn"), is given back as it is.
std::string ResolvedDosPath(const std::string& typed);

// What keeps DOS from a typed directory on a mapped drive, the first one found from the
// drive on, in the path's one form (ResolvedDosPath).
struct DosPathProblem {
  enum class Kind {
    kNone,           // DOS can name and open it, or it is a path of this machine
    kDriveRelative,  // "c:vorn": from the drive's current folder, which differs from run to run
    kNoDosName,      // a name of it is no DOS name: `typed_name`, `name_kind`, the folder `folder`
    kDevice,         // a name of it opens a device under DOS: `typed_name`, the device `device`
    kShortName,      // a name of the form the emulator makes up for a folder whose name is
                     // no DOS name (VORNGA~1): `folders` are the ones it may stand for;
                     // `folder` the folder of that very name, when there is one
    kSeveral,        // a name of it matches several folders in case only: `folders`
    kMissing,        // (a folder that must be there) no folder of the name `typed_name` in
                     // `folder`; `folders` the names there DOS shows otherwise
                     // that may have been meant ("wdk " for wdk, "a\b" for a\b)
    kNotAFolder,     // (a folder that must be there) `folder` is `kind_words`: "a file",
                     // "a link to nothing"
    kTooLong,        // more than kLongestDosDirectory characters after the drive: `length`
  };
  Kind kind = Kind::kNone;
  std::string typed_name;
  DosNameKind name_kind = DosNameKind::kDosName;
  std::string folder;                // kNoDosName: the folder of this machine; "" when there is none
  std::vector<std::string> folders;  // kShortName, kSeveral, kMissing: folders of this machine
  std::string suggestion;            // a DOS name free beside the folder, to rename it to; "" if none
  std::string device, kind_words;
  size_t length = 0;
};
// `folder_there`: the path must name a folder that is there (the module's directory).
DosPathProblem FindDosPathProblem(const DriveMap& drives, const std::string& typed, bool folder_there = false);

// The typed path in the form DOS must be given, for a message: "c:vorn" gives "c:\vorn".
std::string FullDosPath(const std::string& typed);
