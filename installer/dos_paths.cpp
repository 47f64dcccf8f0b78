// What keeps DOS from the typed directories on a mapped drive, said in words: the game
// under the emulator reads the registry line with DOS's own file calls, so a folder it
// cannot name or a path longer than it keeps would be a registration it never sees.

#include "installer/dos_paths.h"

namespace {

const std::string kDosNameRule =
    "a DOS name is at most 8 characters, or 8, a dot and 3, of letters, digits and !#$%&'()-@^_`{}~";

std::string SuchAs(const std::string& suggestion) { return suggestion.empty() ? "" : ", such as " + suggestion; }

std::string RenameTheFolder(const std::string& suggestion) {
  return "rename the folder to a DOS name" + (suggestion.empty() ? std::string() : SuchAs(suggestion) + ",") +
         " and give that name";
}

// "a", "a or b", "a, b or c", each shown without its control bytes.
std::string FoldersInWords(const std::vector<std::string>& folders) {
  std::vector<std::string> shown;
  for (const std::string& folder : folders) shown.push_back(WithoutControlBytes(folder));
  return ListInWords(shown, " or ");
}

DosPathRefusal RefusalFor(const DosPathProblem& p, const std::string& typed) {
  using Kind = DosPathProblem::Kind;
  const std::string name = WithoutControlBytes(p.typed_name);
  switch (p.kind) {
    case Kind::kNone:
      break;
    case Kind::kDriveRelative:
      return {"a path from the current folder of drive " + std::string(1, TypedDriveLetter(typed)) +
                  ":, which the game does not share",
              "give the whole path, " + WithoutControlBytes(FullDosPath(typed))};
    case Kind::kNoDosName:
      if (!p.folder.empty())
        return {"DOS shows the folder " + WithoutControlBytes(p.folder) + " under a name of its own, not as " + name +
                    " (" + kDosNameRule + ", no space)",
                RenameTheFolder(p.suggestion)};
      return {name + " is no DOS name (" + kDosNameRule + ", no space), so DOS cannot open it",
              "use a DOS name" + SuchAs(p.suggestion)};
    case Kind::kShortName:
      return {name + " is the name the DOS emulator makes up for the folder " + FoldersInWords(p.folders) +
                  ", and it changes as folders come and go",
              RenameTheFolder(p.suggestion)};
    case Kind::kTooLong:
      return {std::to_string(p.length) + " characters after the drive, more than the " +
                  std::to_string(kLongestDosDirectory) + " DOS keeps of a directory",
              "move the folder nearer the drive's root"};
  }
  return {};
}

}  // namespace

DosPathRefusal DosPathRefusalFor(const DriveMap& drives, const std::string& module_dir, const std::string& host_dir,
                                 std::string& typed) {
  for (const std::string* dir : {&module_dir, &host_dir}) {
    DosPathRefusal refusal = RefusalFor(FindDosPathProblem(drives, *dir), *dir);
    if (!refusal.what.empty()) {
      typed = *dir;
      return refusal;
    }
  }
  return {};
}

DosPathRefusal DriveRelativeRefusal(const DriveMap& drives, const std::string& typed) {
  const DosPathProblem p = FindDosPathProblem(drives, typed);
  return p.kind == DosPathProblem::Kind::kDriveRelative ? RefusalFor(p, typed) : DosPathRefusal{};
}

DosPathRefusal LongLineRefusal(const std::string& line1) {
  if (line1.size() <= kLongestListLine) return {};
  return {"line 1 of the registration would be " + std::to_string(line1.size()) + " characters, more than the " +
              std::to_string(kLongestListLine) + " the game reads of a line",
          "give shorter directories"};
}
