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

// The folders of `directory` DOS shows otherwise, each quoted so that a trailing space
// shows, with what DOS shows (as DOSBox 0.74 lists them): "the folder 'c/VORN/wdk '
// as WDK~1", "the folder 'c/VORN/a\b' as A\B, which it takes for two names".
std::string FoldersShownOtherwise(const std::string& directory, const std::vector<std::string>& folders) {
  std::vector<std::string> shown;
  for (const std::string& folder : folders) {
    const std::string name = BaseNameOf(folder);
    std::string dos;
    for (char c : name) dos += static_cast<char>(UpperCaseAscii(static_cast<unsigned char>(c)));
    std::string& words = shown.emplace_back("the folder '");
    words += WithoutControlBytes(folder);
    words += "' as ";
    words += KindOfDosName(name) == DosNameKind::kMadeUp ? MadeUpDosNameInWords(directory, name)
                                                         : WithoutControlBytes(dos) + ", which it takes for two names";
  }
  return ListInWords(shown, " and ");
}

DosPathRefusal NoDosNameRefusal(const DosPathProblem& p) {
  const std::string name = WithoutControlBytes(p.typed_name);
  const std::string folder = WithoutControlBytes(p.folder);
  switch (p.name_kind) {
    case DosNameKind::kListedAsIs:
      if (!p.folder.empty())
        return {"the DOS emulator lists the folder " + folder + " as it is, but " + name + " is no DOS name (" +
                    WhyNoDosName(p.typed_name) + "; " + kDosNameRule +
                    "), and DOS programs other than the emulator may refuse or split it",
                RenameTheFolder(p.suggestion)};
      return {
          name + " is no DOS name (" + WhyNoDosName(p.typed_name) + "; " + kDosNameRule + "), so DOS cannot open it",
          "use a DOS name" + SuchAs(p.suggestion)};
    case DosNameKind::kUnreadable:
      return {name + " holds a byte past 127 or a control byte, which this machine spells otherwise than DOS, so DOS " +
                  "cannot be given the name",
              p.folder.empty() ? "use a DOS name" + SuchAs(p.suggestion) : RenameTheFolder(p.suggestion)};
    default:
      break;
  }
  if (!p.folder.empty())
    return {"DOS shows the folder " + folder + " under a name of its own, not as " + name + " (" + kDosNameRule +
                ", no space)",
            RenameTheFolder(p.suggestion)};
  return {name + " is no DOS name (" + kDosNameRule + ", no space), so DOS cannot open it",
          "use a DOS name" + SuchAs(p.suggestion)};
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
      return NoDosNameRefusal(p);
    case Kind::kDevice:
      return {name + " is a name of DOS's device " + p.device +
                  " (with any extension or none): DOS opens the device, never a folder of that name",
              "rename the folder, and give its new name"};
    case Kind::kShortName:
      if (!p.folder.empty())
        return {"the DOS emulator makes up the name " + name + " for the folder " + FoldersInWords(p.folders) +
                    " as well, and DOS opens that one under it, not " + WithoutControlBytes(p.folder),
                "rename the folder " + WithoutControlBytes(p.folder) + " to a name without a ~, and give that name"};
      return {name + " is the name the DOS emulator makes up for the folder " + FoldersInWords(p.folders) +
                  ", and it changes as folders come and go",
              RenameTheFolder(p.suggestion)};
    case Kind::kSeveral:
      return {"several folders differ from " + name + " only in case, " + FoldersInWords(p.folders) +
                  ", and DOS may take either",
              "keep one of them"};
    case Kind::kMissing:
      if (!p.folders.empty())
        return {
            "there is no folder " + name + " in " + WithoutControlBytes(p.folder) + ": DOS shows " +
                FoldersShownOtherwise(p.folder, p.folders),
            "rename that folder to a DOS name" + SuchAs(DosNameFor(BaseNameOf(p.folders[0]))) + ", and give that name"};
      return {"there is no folder " + name + " in " + WithoutControlBytes(p.folder) + ", so DOS cannot change into it",
              "give the module's directory as DOS names it"};
    case Kind::kNotAFolder:
      return {WithoutControlBytes(p.folder) + " is " + p.kind_words + ", not a folder DOS can change into",
              "give the module's directory"};
    case Kind::kTooLong:
      return {std::to_string(p.length) + " characters after the drive, more than the " +
                  std::to_string(kLongestDosDirectory) + " DOS keeps of a directory",
              "move the folder nearer the drive's root"};
  }
  return {};
}

// With a drive mapped the programs stand beside an emulator: a path on a letter no
// --drive maps, or one of this machine, is none the game can reach.
DosPathRefusal UnmappedRefusal(const DriveMap& drives, const std::string& typed) {
  bool any = false;
  for (const std::string& directory : drives.directory) any = any || !directory.empty();
  if (!any || OnMappedDrive(drives, typed)) return {};
  if (const char letter = TypedDriveLetter(typed))
    return {
        "no --drive maps its drive " + std::string(1, letter) + ":, so the installer cannot see what DOS finds there",
        "give --drive " + std::string(1, letter) + "=DIR as well, or a directory on a mapped drive"};
  const std::string dos = DosPathOf(drives, typed);
  return {"a path of this machine, which DOS cannot read",
          dos.empty() ? "give it as DOS names it, on a drive that --drive maps"
                      : "give it as DOS names it, " + WithoutControlBytes(dos)};
}

}  // namespace

DosPathRefusal DosPathRefusalFor(const DriveMap& drives, const std::string& module_dir, const std::string& host_dir,
                                 std::string& typed) {
  for (const std::string* dir : {&module_dir, &host_dir}) {
    // A game directory on a letter no --drive maps holds no list the installer can
    // find: that is said as a missing list is, with the drive hint.
    const bool unmapped_letter = dir == &host_dir && TypedDriveLetter(*dir) != 0;
    DosPathRefusal refusal = unmapped_letter ? DosPathRefusal{} : UnmappedRefusal(drives, *dir);
    // The module's folder must be there: the game changes into it to run the module.
    if (refusal.what.empty()) refusal = RefusalFor(FindDosPathProblem(drives, *dir, dir == &module_dir), *dir);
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
