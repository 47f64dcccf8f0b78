// File-name resolution: the drive map, names found whatever their ASCII case, and
// typed DOS directories found under a mapped drive's directory.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "console/files/file_names.h"
#include "tests/support/root_check.h"
#include "tests/support/scripted_io.h"

namespace {

using Found = NameLookup::Found;

// Turns the result into a word, so that a failed comparison prints "several" and not a number.
const char* FoundName(Found f) {
  switch (f) {
    case Found::kExact:
      return "exact";
    case Found::kCaseVariant:
      return "case variant";
    case Found::kMissing:
      return "missing";
    case Found::kSeveral:
      return "several";
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return "?";
}

// Every entry below the current directory, so a test can see that nothing was made.
std::set<std::string> Tree() {
  // The set sorts the paths, so two snapshots compare equal whatever order the directory is read
  // in. It holds names only: a file made, removed or renamed shows, changed contents do not.
  std::set<std::string> entries;
  for (const auto& e : std::filesystem::recursive_directory_iterator(".")) entries.insert(e.path().string());
  return entries;
}

// ---- Drive map ---------------------------------------------------------------------

TEST(DriveMapping, TakesOneLetterEachAndRefusesWhatIsNoDrive) {
  // Comes first because the relative names below are to be made inside the scratch directory.
  ScratchDir dir;
  ::mkdir("c", 0755);
  ::mkdir("d", 0755);
  WriteFileBytes("file", "");
  DriveMap drives;
  EXPECT_EQ(AddDriveMapping(drives, "c=c"), "") << "a small letter";
  EXPECT_EQ(AddDriveMapping(drives, "D=" + dir.path + "/d"), "");
  // The directory is kept as it was given, relative or absolute, and the letter may be asked for
  // in either case.
  EXPECT_EQ(DriveDirectory(drives, 'C'), "c");
  EXPECT_EQ(DriveDirectory(drives, 'c'), "c");
  EXPECT_EQ(DriveDirectory(drives, 'd'), dir.path + "/d");
  // A letter without a mapping and a character that is no letter both give an empty string.
  EXPECT_EQ(DriveDirectory(drives, 'E'), "");
  EXPECT_EQ(DriveDirectory(drives, '1'), "");
  // These run against the map filled above, where C is taken and E is free. "C=d" names a
  // directory that exists, so the repeated letter is the only thing wrong with it.
  const struct {
    std::string mapping, message;
  } refused[] = {
      {"C=d", "--drive C given twice"},
      {"c=d", "--drive C given twice"},
      {"E", "--drive needs LETTER=DIR, not 'E'"},
      {"E=", "--drive needs LETTER=DIR, not 'E='"},
      {"EE=d", "--drive needs LETTER=DIR, not 'EE=d'"},
      {"1=d", "--drive needs LETTER=DIR, not '1=d'"},
      {"E:d", "--drive needs LETTER=DIR, not 'E:d'"},
      {"E=missing", "--drive E: 'missing' is no directory"},
      {"e=file", "--drive E: 'file' is no directory"},
  };
  for (const auto& r : refused) EXPECT_EQ(AddDriveMapping(drives, r.mapping), r.message) << r.mapping;
  // Two of the refused mappings had a valid letter and failed only at the directory, so E must
  // still be free; C keeps its first directory although "C=d" was tried.
  EXPECT_EQ(DriveDirectory(drives, 'E'), "") << "a refused mapping leaves no trace";
  EXPECT_EQ(DriveDirectory(drives, 'C'), "c");
}

// ---- One name in a directory ---------------------------------------------------------

TEST(FindName, TheOneNameInAnyCaseAndSeveralAreNoAnswer) {
  ScratchDir dir;
  // An entry ending in "/" is made as a directory, any other as a file. With several matches the
  // path is empty and the variants include the exact name, in byte order with capitals first. With
  // none the path is the name as asked for, inside the directory.
  const struct {
    const char* name;
    std::vector<std::string> entries;
    Found found;
    std::string path;
    std::vector<std::string> variants;
  } cases[] = {
      {"exact alone", {"trivia.dat"}, Found::kExact, "d/trivia.dat", {}},
      {"upper case alone", {"TRIVIA.DAT"}, Found::kCaseVariant, "d/TRIVIA.DAT", {}},
      {"exact beside a variant", {"trivia.dat", "Trivia.Dat"}, Found::kSeveral, "", {"Trivia.Dat", "trivia.dat"}},
      {"exact beside two variants",
       {"Trivia.Dat", "trivia.dat", "TRIVIA.DAT"},
       Found::kSeveral,
       "",
       {"TRIVIA.DAT", "Trivia.Dat", "trivia.dat"}},
      {"two variants, no exact name", {"TRIVIA.DAT", "Trivia.Dat"}, Found::kSeveral, "", {"TRIVIA.DAT", "Trivia.Dat"}},
      {"a directory beside a file", {"trivia.dat", "TRIVIA.DAT/"}, Found::kSeveral, "", {"TRIVIA.DAT", "trivia.dat"}},
      {"nothing", {"other.dat"}, Found::kMissing, "d/trivia.dat", {}},
      {"a longer name is no variant",
       {"TRIVIA.DAT ", "trivia.dat.bak", "xtrivia.dat"},
       Found::kMissing,
       "d/trivia.dat",
       {}},
      {"a directory of that name still counts as the entry", {"TRIVIA.DAT/"}, Found::kCaseVariant, "d/TRIVIA.DAT", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an empty directory; entries left from the one before would turn single
    // matches into several.
    std::filesystem::remove_all("d");
    ::mkdir("d", 0755);
    for (const std::string& e : c.entries) {
      if (e.back() == '/') ::mkdir(("d/" + e).c_str(), 0755);
      else WriteFileBytes("d/" + e, "x");
    }
    // Taken after the case's entries are made, so a difference afterwards can only come from the
    // lookup.
    auto before = Tree();
    NameLookup got = FindName("d", "trivia.dat");
    EXPECT_STREQ(FoundName(got.found), FoundName(c.found));
    EXPECT_EQ(got.path, c.path);
    EXPECT_EQ(got.variants, c.variants);
    EXPECT_EQ(Tree(), before) << "nothing created or renamed";
  }
}

TEST(FindName, FoldsAsciiLettersOnly) {
  ScratchDir dir;
  // The hex escape ends at the T, which is no hex digit. A name going on with a letter from A to F
  // would be drawn into the escape.
  WriteFileBytes("\x90TAPE.DAT", "x");  // code page 437: capital E acute
  WriteFileBytes("3RDPARTY.DAT", "x");
  EXPECT_EQ(FindName("", "\x82tape.dat").found, Found::kMissing) << "e acute is no small E acute of the system";
  NameLookup list = FindName("", "3rdparty.dat");
  EXPECT_EQ(list.found, Found::kCaseVariant);
  EXPECT_EQ(list.path, "3RDPARTY.DAT") << "the current directory needs no prefix";
  EXPECT_EQ(list.name, "3RDPARTY.DAT");
  EXPECT_TRUE(SameNameIgnoringCase("wkins.dat", "WKINS.DAT"));
  // The two characters lie 32 apart, just as a capital and its small letter do, so a comparison
  // that merely ignored that bit would take them for equal.
  EXPECT_FALSE(SameNameIgnoringCase("[", "{")) << "only letters fold";
  EXPECT_FALSE(SameNameIgnoringCase("wkins.dat", "wkins.da"));
}

TEST(FindName, ADanglingLinkIsAnEntryAndAnUnlistableFolderGivesTheExactName) {
  SKIP_UNLESS_ROOT();
  ScratchDir dir;
  ASSERT_EQ(::symlink("nowhere", "trivia.dat"), 0);
  EXPECT_EQ(FindName("", "trivia.dat").found, Found::kExact) << "the entry itself counts";
  WriteFileBytes("TRIVIA.DAT", "x");
  EXPECT_EQ(FindName("", "trivia.dat").found, Found::kSeveral) << "a link beside a file is one name too many";
  ::mkdir("closed", 0711);  // others may pass through but not list it
  WriteFileBytes("closed/wkins.dat", "");
  WriteFileBytes("closed/OTHER.DAT", "");
  int status = RunAsUnprivileged([] {
    bool exact = FindName("closed", "wkins.dat").found == Found::kExact;
    bool missing = FindName("closed", "other.dat").found == Found::kMissing;
    return exact && missing ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST(TypedDriveLetter, OnlyALetterAndAColonStartADosDrive) {
  DriveMap drives;
  ScratchDir dir;
  ASSERT_EQ(AddDriveMapping(drives, "c=."), "");
  // The letter is given as a capital, or 0 when the text does not begin with a letter and a colon.
  // Being a DOS drive and being mapped are separate answers: "d:\vorn" has the letter D but only C
  // has a directory here.
  const struct {
    std::string typed;
    char letter;
    bool mapped;
  } cases[] = {
      {"c:\\vorn", 'C', true}, {"C:", 'C', true},     {"d:\\vorn", 'D', false}, {"z:vorn", 'Z', false},
      {"1:\\vorn", 0, false},  {":\\vorn", 0, false}, {"c", 0, false},          {" c:\\vorn", 0, false},
      {"/c:/vorn", 0, false},  {"", 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TypedDriveLetter(c.typed), c.letter) << c.typed;
    EXPECT_EQ(OnMappedDrive(drives, c.typed), c.mapped) << c.typed;
  }
}

// An empty directory adds no separator, which would otherwise turn the name into one at the root.
// Backslashes are left alone, because turning a DOS path into one of this machine is the work of
// ResolveDirectory.
TEST(PathInDirectory, JoinsWithOneSeparator) {
  EXPECT_EQ(PathInDirectory("", "wkins.dat"), "wkins.dat");
  EXPECT_EQ(PathInDirectory("vorn", "3rdparty.dat"), "vorn/3rdparty.dat");
  EXPECT_EQ(PathInDirectory("vorn/", "3rdparty.dat"), "vorn/3rdparty.dat");
  EXPECT_EQ(PathInDirectory("/", "x"), "/x");
  EXPECT_EQ(PathInDirectory("c:\\vorn", "3rdparty.dat"), "c:\\vorn/3rdparty.dat") << "a path of this machine";
}

// ---- Typed directories -------------------------------------------------------------

// Drive C: VORN/WDK, VORN/3RDPARTY.DAT, games/, Dup/ and DUP/; drive D's directory
// given with a trailing slash.
struct Resolve : ::testing::Test {
  void SetUp() override {
    // Parents stand before their children, as mkdir makes one level at a time. Dup beside DUP
    // needs a file system that tells case apart.
    for (const char* d : {"c", "c/VORN", "c/VORN/WDK", "c/games", "c/Dup", "c/DUP", "d", "outside"}) ::mkdir(d, 0755);
    WriteFileBytes("c/VORN/3RDPARTY.DAT", "list");
    ASSERT_EQ(AddDriveMapping(drives, "C=" + dir.path + "/c"), "");
    ASSERT_EQ(AddDriveMapping(drives, "d=d/"), "");
  }
  // The members are built before SetUp runs, so the relative names made there already fall inside
  // the scratch directory.
  ScratchDir dir;
  DriveMap drives;
};

TEST_F(Resolve, TypedDirectoriesTable) {
  const std::string c = dir.path + "/c";
  // The result covers the names that remain once ".." has been applied. In "c:\vorn\..\..\..\VORN"
  // the first ".." drops vorn, the next two stop at the root, and VORN alone is left: exact,
  // although vorn would have been a case variant. Likewise "c:\nowhere\..\vorn" is not missing.
  const struct {
    std::string typed;
    Found found;
    std::string path;
  } cases[] = {
      {"C:\\VORN", Found::kExact, c + "/VORN"},
      {"c:\\vorn", Found::kCaseVariant, c + "/VORN"},
      {"c:\\Vorn\\wdk", Found::kCaseVariant, c + "/VORN/WDK"},
      {"C:\\VORN\\", Found::kExact, c + "/VORN"},                         // a trailing backslash
      {"c:\\\\vorn\\\\\\wdk\\\\", Found::kCaseVariant, c + "/VORN/WDK"},  // empty names
      {"c:/vorn/wdk", Found::kCaseVariant, c + "/VORN/WDK"},              // DOS takes "/" as well
      {"c:\\vorn/.\\wdk", Found::kCaseVariant, c + "/VORN/WDK"},
      {"c:", Found::kExact, c},
      {"C:\\", Found::kExact, c},
      {"c:vorn", Found::kCaseVariant, c + "/VORN"},  // from the drive's root
      {"c:\\vorn\\wdk\\..", Found::kCaseVariant, c + "/VORN"},
      {"c:\\vorn\\..\\..\\..\\VORN", Found::kExact, c + "/VORN"},  // ".." stops at the root
      {"c:\\..\\outside", Found::kMissing, c + "/outside"},        // not the folder beside the drive
      {"c:..\\..", Found::kExact, c},
      {"c:\\games", Found::kExact, c + "/games"},
      {"c:\\GAMES", Found::kCaseVariant, c + "/games"},
      {"c:\\nowhere\\Wdk", Found::kMissing, c + "/nowhere/Wdk"},  // kept as typed from there on
      {"c:\\nowhere\\..\\vorn", Found::kCaseVariant, c + "/VORN"},
      {"c:\\vorn\\3rdparty.dat\\x", Found::kMissing, c + "/VORN/3RDPARTY.DAT/x"},
      {"D:\\x", Found::kMissing, "d/x"},        // no doubled slash
      {"e:\\vorn", Found::kExact, "e:\\vorn"},  // an unmapped letter: as typed
      {"vorn", Found::kExact, "vorn"},
      {"../c/vorn", Found::kExact, "../c/vorn"},
      {"1:\\vorn", Found::kExact, "1:\\vorn"},
      {" c:\\vorn", Found::kExact, " c:\\vorn"},
      {"", Found::kExact, ""},
  };
  // Looking up a directory must never make one, not even for the paths that are reported missing.
  auto before = Tree();
  for (const auto& k : cases) {
    SCOPED_TRACE("typed \"" + k.typed + "\"");
    NameLookup got = ResolveDirectory(drives, k.typed);
    EXPECT_STREQ(FoundName(got.found), FoundName(k.found));
    EXPECT_EQ(got.path, k.path);
  }
  EXPECT_EQ(Tree(), before) << "nothing created or renamed";
}

TEST_F(Resolve, SeveralVariantsOfADirectoryNameAreNamed) {
  // In the second path the search stops at "dup", so the name reported is that one, as typed, and
  // not "sub" behind it. The variants are the names as they stand on the disk.
  for (const std::string typed : {"c:\\dup", "C:\\VORN\\..\\dup\\sub"}) {
    SCOPED_TRACE(typed);
    NameLookup got = ResolveDirectory(drives, typed);
    EXPECT_EQ(got.found, Found::kSeveral);
    EXPECT_EQ(got.path, "");
    EXPECT_EQ(got.name, "dup");
    EXPECT_EQ(got.variants, (std::vector<std::string>{"DUP", "Dup"}));
  }
  EXPECT_EQ(ResolveDirectory(drives, "c:\\Dup").found, Found::kSeveral) << "the exact one among them neither";
}

TEST_F(Resolve, LocateFileFindsTheHostList) {
  // The result is that of the whole path. "c:\vorn\wdk" reaches its folder by a case variant, yet
  // counts as missing because the list is not in it; a folder with several matches gives no path
  // at all. For "c/VORN", which has no drive, the folder is used as typed but the file is still
  // found in any case.
  const struct {
    std::string typed;
    Found found;
    std::string path;
  } cases[] = {
      {"c:\\vorn", Found::kCaseVariant, dir.path + "/c/VORN/3RDPARTY.DAT"},
      {"c:\\vorn\\wdk", Found::kMissing, dir.path + "/c/VORN/WDK/3rdparty.dat"},
      {"c:\\nowhere", Found::kMissing, dir.path + "/c/nowhere/3rdparty.dat"},
      {"c:\\dup", Found::kSeveral, ""},
      {"c/VORN", Found::kCaseVariant, "c/VORN/3RDPARTY.DAT"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.typed);
    NameLookup got = LocateFile(drives, k.typed, "3rdparty.dat");
    EXPECT_STREQ(FoundName(got.found), FoundName(k.found));
    EXPECT_EQ(got.path, k.path);
  }
}

}  // namespace

// ---- What DOS can name and open -------------------------------------------------------

TEST(DosNames, EightThreeOfDosCharactersOnly) {
  // "12345678.123" has the greatest lengths allowed, and the last name fills all eight places
  // before its dot, mostly with punctuation that DOS accepts.
  for (const char* name : {"VORN", "vorn", "VORN2", "3RDPARTY.DAT", "a", "WDK.X", "A~1", "X-Y_Z!{}", "12345678.123",
                           "it's", "a`b", "(A)&$#%@.^~"})
    EXPECT_TRUE(IsDosName(name)) << name;
  // A dot needs something on both sides, and there may be only one. Bytes above 127 are refused in
  // either encoding of the accented letter.
  for (const char* name :
       {"",    "VornGame1", "vorn game", "vorn.ga.me", "vorn.",       ".vorn",   "123456789", "a.1234",
        "a+b", "a,b",       "a;b",       "a=b",        "a[b",         "a]b",     "a\"b",      "a*b",
        "a?b", "a<b",       "a|b",       "a:b",        "caf\xc3\xa9", "caf\x82", "a\tb"})
    EXPECT_FALSE(IsDosName(name)) << Printable(name);
  // The name is upper-cased, loses what DOS refuses and is cut to eight and three characters. The
  // last dot is the one kept: "vorn.ga.me" joins its first two parts to VORNGA and keeps ME. "+++"
  // leaves nothing, so a caller must be ready for an empty suggestion.
  const struct {
    const char* name;
    const char* dos;
  } renamed[] = {
      {"VornGame1", "VORNGAME"},   {"vorn game", "VORNGAME"},
      {"vorn.ga.me", "VORNGA.ME"}, {"a+b", "AB"},
      {"notes.text", "NOTES.TEX"}, {"+++", ""},
      {".hidden", "HIDDEN"},
  };
  for (const auto& r : renamed) EXPECT_EQ(DosNameFor(r.name), r.dos) << r.name;
}

// What DOSBox 0.74 makes of a name of this machine: listed and opened as it is, a
// device whatever the extension, listed as it is though no DOS name, shown under a
// made-up name, or spelt otherwise than DOS can be given.
TEST(DosNames, WhatTheEmulatorMakesOfAName) {
  const struct {
    const char* name;
    DosNameKind kind;
  } cases[] = {
      {"QUESTION.TXT", DosNameKind::kDosName},
      {"wdk", DosNameKind::kDosName},
      {"nul.txt", DosNameKind::kDevice},
      {"CON", DosNameKind::kDevice},
      {"Lpt1.dat", DosNameKind::kDevice},
      {"clock$", DosNameKind::kDevice},
      {"com5", DosNameKind::kDosName},
      {"console", DosNameKind::kDosName},
      {"w+k", DosNameKind::kListedAsIs},
      {"q;1.txt", DosNameKind::kListedAsIs},
      {".wdk", DosNameKind::kListedAsIs},
      {"w[k", DosNameKind::kListedAsIs},
      {"questions.txt", DosNameKind::kMadeUp},
      {"wdk ", DosNameKind::kMadeUp},
      {"vorn.ga.me", DosNameKind::kMadeUp},
      {"a.text", DosNameKind::kMadeUp},
      {"\xC3\xA9.txt", DosNameKind::kUnreadable},
      {"a\tb", DosNameKind::kUnreadable},
  };
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<int>(KindOfDosName(c.name)), static_cast<int>(c.kind)) << Printable(c.name);
  EXPECT_EQ(DosDeviceOf("aux.txt"), "AUX");
  EXPECT_EQ(WhyNoDosName(".wdk"), "it begins with a dot");
  EXPECT_EQ(WhyNoDosName("w,k"), "it holds ,");
}

// One form for a typed DOS path, so that it is written and compared alike.
TEST(DosNames, APathInItsOneForm) {
  const struct {
    const char* typed;
    const char* resolved;
  } cases[] = {
      {"c:\\vorn\\wdk", "c:\\vorn\\wdk"},
      {"C:/VORN/WDK/", "C:\\VORN\\WDK"},
      {"c:\\vorn\\wdk\\..\\wdk\\", "c:\\vorn\\wdk"},
      {"c:\\.\\vorn\\\\.\\wdk", "c:\\vorn\\wdk"},
      {"c:\\..\\..\\vorn", "c:\\vorn"},  // ".." stops at the root
      {"c:\\vorn\\wdk.", "c:\\vorn\\wdk"},
      {"c:\\vorn\\wdk\\..", "c:\\vorn"},
      {"c:\\", "c:\\"},
      {"c:", "c:"},  // from the drive's current folder: as it is
      {"c:vorn", "c:vorn"},
      {"vorn\\..\\x", "vorn\\..\\x"},  // no drive: a path of this machine
  };
  for (const auto& c : cases) EXPECT_EQ(ResolvedDosPath(c.typed), c.resolved) << c.typed;
}

// The name DOS shows for a long one, numbered among the names of its start, and the
// literal names of that form that DOS gives another entry.
TEST(DosNames, MadeUpNamesAndTheLiteralsThatClashWithThem) {
  ScratchDir dir;
  for (const char* f : {"questions.txt", "question list.txt", "QUESTI~1.TXT", "notes.txt"}) WriteFileBytes(f, "");
  EXPECT_EQ(MadeUpDosNameInWords(".", "questions.txt"), "QUESTI~1.TXT to QUESTI~2.TXT");
  EXPECT_EQ(MadeUpDosNameInWords(".", "notes.text"), "NOTES~1.TEX");
  EXPECT_EQ(EntriesBehindMadeUpName(".", "questi~1.txt"),
            (std::vector<std::string>{"question list.txt", "questions.txt"}));
  EXPECT_EQ(EntriesBehindMadeUpName(".", "QUESTI~9.DAT"), std::vector<std::string>{}) << "another extension";
  EXPECT_EQ(EntriesBehindMadeUpName(".", "NOTES.TXT"), std::vector<std::string>{}) << "no made-up form";
  ::mkdir("c", 0755);
  ::mkdir("c/VORN", 0755);
  DriveMap drives;
  ASSERT_EQ(AddDriveMapping(drives, "C=c"), "");
  EXPECT_EQ(DosPathOf(drives, dir.path + "/c/VORN"), "c:\\VORN");
  EXPECT_EQ(DosPathOf(drives, "c"), "c:\\");
  EXPECT_EQ(DosPathOf(drives, dir.path), "") << "beside the drive, not on it";
}

// What keeps DOS from a typed directory on a mapped drive: the emulator shows a folder
// whose name is no DOS name under one it makes up (VORNGA~1), opens no path longer than
// it keeps, and takes "c:vorn" from the drive's current folder.
TEST_F(Resolve, WhatDosCannotNameOrOpenTable) {
  // VORNGAM2 is a DOS name: no made-up name stands for it.
  for (const char* d : {"c/VornGame1", "c/vorn game", "c/vorn.ga.me", "c/VORN/Long Name", "c/VORNGAM2", "c/VornGameZ"})
    ::mkdir(d, 0755);
  const std::string c = dir.path + "/c";
  std::string deep = "c:";
  while (deep.size() + 9 <= 2 + 64) deep += "\\ABCDEFGH";  // 63 after the drive
  using Kind = DosPathProblem::Kind;
  const struct {
    std::string typed;
    Kind kind;
    std::string name, folder, suggestion;
  } cases[] = {
      {"c:\\vorn\\wdk", Kind::kNone, "", "", ""},
      {"C:/VORN/WDK/", Kind::kNone, "", "", ""},
      {"c:\\nowhere\\wdk", Kind::kNone, "", "", ""},  // not there: no folder of another name either
      {"c:\\", Kind::kNone, "", "", ""},
      {"c:\\vorn\\..\\vorn", Kind::kNone, "", "", ""},
      {"d:\\x y", Kind::kNoDosName, "x y", "", "XY"},
      {"e:\\vorn game", Kind::kNone, "", "", ""},  // an unmapped letter: a path of this machine
      {"vorn game", Kind::kNone, "", "", ""},
      {"c:vorn", Kind::kDriveRelative, "", "", ""},
      {"c:", Kind::kDriveRelative, "", "", ""},
      {"c:..\\vorn", Kind::kDriveRelative, "", "", ""},
      {"c:\\vorngame1", Kind::kNoDosName, "vorngame1", c + "/VornGame1", "VORNGAME"},           // longer than 8.3
      {"c:\\vorn game", Kind::kNoDosName, "vorn game", c + "/vorn game", "VORNGAME"},           // a space
      {"c:\\vorn.ga.me\\wdk", Kind::kNoDosName, "vorn.ga.me", c + "/vorn.ga.me", "VORNGA.ME"},  // two dots
      {"c:\\VORN\\long name", Kind::kNoDosName, "long name", c + "/VORN/Long Name", "LONGNAME"},
      {"c:\\vorn\\a+b", Kind::kNoDosName, "a+b", "", "AB"},  // a character DOS refuses, not there
      {"c:\\vorn\\a;b\\c", Kind::kNoDosName, "a;b", "", "AB"},
      {"c:\\vornga~1", Kind::kShortName, "vornga~1", c + "/VornGame1, " + c + "/VornGameZ, " + c + "/vorn game", ""},
      {"c:\\VORN~1.ME", Kind::kShortName, "VORN~1.ME", c + "/vorn.ga.me", "VORNGA.ME"},
      {"c:\\nosuch~1", Kind::kNone, "", "", ""},  // no folder it could stand for: merely not there
      {deep, Kind::kNone, "", "", ""},
      {deep + "\\X", Kind::kTooLong, "", "", ""},
      {"c:" + std::string(70, '\\') + "vorn", Kind::kNone, "", "", ""},  // written in its one form, c:\vorn
  };
  auto before = Tree();
  for (const auto& k : cases) {
    SCOPED_TRACE("typed \"" + k.typed + "\"");
    const DosPathProblem got = FindDosPathProblem(drives, k.typed);
    EXPECT_EQ(static_cast<int>(got.kind), static_cast<int>(k.kind));
    EXPECT_EQ(got.typed_name, k.name);
    std::string folders = got.folder;
    for (const std::string& f : got.folders) folders += (folders.empty() ? "" : ", ") + f;
    EXPECT_EQ(folders, k.folder);
    EXPECT_EQ(got.suggestion, k.suggestion);
    if (k.kind == Kind::kTooLong) {
      EXPECT_GT(got.length, 64u);
    }
  }
  EXPECT_EQ(Tree(), before) << "nothing created or renamed";
  EXPECT_EQ(FullDosPath("c:vorn"), "c:\\vorn");
  EXPECT_EQ(FullDosPath("c:"), "c:\\");
  EXPECT_EQ(FullDosPath("c:\\vorn"), "c:\\vorn");
  EXPECT_EQ(FullDosPath("vorn"), "vorn");
}
