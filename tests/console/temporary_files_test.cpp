// Temporary files: names DOS shows as they are, held while in use, leftovers swept.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <vector>

#include "console/files/temporary_files.h"
#include "tests/support/scripted_io.h"

namespace {

TEST(TemporaryFiles, NamesAreEightThreeCapitalsOfTheStemAndARandomPart) {
  const struct {
    const char* path;
    const char* pattern;
  } cases[] = {
      {"trivia.und", "T[0-9A-Z]{7}\\.WDK"}, {"3rdparty.dat", "3[0-9A-Z]{7}\\.WDK"},
      {"q.txt", "Q[0-9A-Z]{7}\\.WDK"},      {"my questions.txt", "M[0-9A-Z]{7}\\.WDK"},
      {".profile", "_[0-9A-Z]{7}\\.WDK"},   {"game/VORN.CFG", "game/V[0-9A-Z]{7}\\.WDK"},
  };
  for (const auto& c : cases) {
    const std::string name = TemporaryName(c.path, 0x5C);
    EXPECT_TRUE(std::regex_match(name, std::regex(c.pattern))) << c.path << " gives " << name;
    EXPECT_TRUE(IsTemporaryFor(c.path, name.substr(name.rfind('/') + 1))) << name;
  }
  // The random part: a thousand draws give a thousand names.
  std::set<std::string> names;
  for (std::uint64_t i = 0; i < 1000; ++i) names.insert(TemporaryName("trivia.und", i));
  EXPECT_EQ(names.size(), 1000u);
}

// The last two characters check the six before: of the 1,296 ways to end a name made
// for any file, one is a temporary's, in any case; a name of the previous pattern
// (two characters of the stem, five random) is swept for its own file only.
TEST(TemporaryFiles, TheCheckInTheNameTellsOursWhateverFileItStandsFor) {
  for (const char* path : {"trivia.und", "3rdparty.dat", "wkins.dat", "all questions.txt"}) {
    const std::string name = TemporaryName(path, 0x2B);
    EXPECT_TRUE(IsTemporaryOfAnyFile(name)) << name;
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(IsTemporaryOfAnyFile(lower)) << lower;
    const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    int passing = 0;
    for (char a : std::string(digits))
      for (char b : std::string(digits)) passing += IsTemporaryOfAnyFile(name.substr(0, 6) + a + b + ".WDK");
    EXPECT_EQ(passing, 1) << name;
  }
  const std::string made = TemporaryName("trivia.und", 5);
  for (const std::string& look_alike : {std::string("TRIVIA.WDK"), made.substr(0, 8) + ".TMP", made + "x",
                                        made.substr(0, 8), made.substr(0, 3) + "-" + made.substr(4)})
    EXPECT_FALSE(IsTemporaryOfAnyFile(look_alike)) << look_alike;
  // A name of the previous pattern: the stem's two first characters, one for the
  // whole name, five random.
  int previous = 0;
  for (char c : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
    previous += IsTemporaryFor("trivia.und", std::string("TR") + c + "0QX7K.WDK");
  EXPECT_EQ(previous, 1) << "one character stands for the whole name";
}

TEST(TemporaryFiles, APatternBelongsToItsNameInAnyCaseOnly) {
  const std::string mine = TemporaryName("trivia.und", 7);
  EXPECT_TRUE(IsTemporaryFor("trivia.und", mine));
  EXPECT_TRUE(IsTemporaryFor("TRIVIA.UND", mine));  // one file to DOS: one pattern
  std::string lower = mine;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(IsTemporaryFor("trivia.und", lower));
  EXPECT_FALSE(IsTemporaryFor("trivia.dat", mine));  // the same stem, another name
  EXPECT_FALSE(IsTemporaryFor("trivia.und", mine + "x"));
  EXPECT_FALSE(IsTemporaryFor("trivia.und", mine.substr(0, 7) + "-.WDK"));
  EXPECT_FALSE(IsTemporaryFor("trivia.und", mine.substr(0, 8) + ".TMP"));
  // An earlier version's name, four characters of the stem and four hex digits, is
  // still one to sweep; its last four must be hex.
  std::vector<std::string> earlier_ones;
  for (unsigned h = 0; h < 256; ++h) {
    char name[16];
    std::snprintf(name, sizeof name, "TRIV%02X07.WDK", h);
    if (IsTemporaryFor("trivia.und", name)) earlier_ones.push_back(name);
  }
  EXPECT_EQ(earlier_ones.size(), 1u) << "one hash of the whole name";
  EXPECT_FALSE(IsTemporaryFor("trivia.und", earlier_ones[0].substr(0, 6) + "0G.WDK"));
}

// Names planted beside the file, as many as another account cares to make (every name
// of an earlier version's fixed pattern, FIFOs and links among them), never keep a
// temporary from being made, and are left as they are.
TEST(TemporaryFiles, NoSetOfPlantedNamesUsesThemUp) {
  ScratchDir dir;
  std::vector<std::string> planted;
  for (unsigned h = 0; h < 256; ++h)
    for (unsigned tag : {0u, 0x7Fu}) {
      char name[16];
      std::snprintf(name, sizeof name, "TRIV%02X%02X.WDK", h, tag);
      planted.push_back(name);
    }
  for (std::uint64_t i = 0; i < 2000; ++i) planted.push_back(TemporaryName("trivia.und", i));
  for (size_t i = 0; i < planted.size(); ++i) {
    const char* name = planted[i].c_str();
    ASSERT_EQ(i % 2 ? ::mkfifo(name, 0666) : ::symlink("/etc/passwd", name), 0) << name;
  }
  for (int i = 0; i < 20; ++i) {
    std::string name;
    int fd = -1;
    ASSERT_EQ(MakeTemporaryBeside("trivia.und", name, fd), 0);
    ::close(fd);
    ::unlink(name.c_str());
  }
  RemoveLeftoverTemporaries("trivia.und");
  size_t left = 0;
  for (const auto& e : std::filesystem::directory_iterator(".")) left += e.is_symlink() || e.is_fifo();
  EXPECT_EQ(left, planted.size()) << "a sweep takes no FIFO and no link";
}

TEST(TemporaryFiles, TheSweepTakesLeftoversAndLeavesWhatIsHeld) {
  ScratchDir dir;
  std::string held_name, left_name, other_name;
  int held = -1, left = -1, other = -1;
  ASSERT_EQ(MakeTemporaryBeside("trivia.und", held_name, held), 0);
  ASSERT_EQ(MakeTemporaryBeside("trivia.und", left_name, left), 0);
  ASSERT_EQ(MakeTemporaryBeside("trivia.dat", other_name, other), 0);
  EXPECT_NE(held_name, left_name);
  ::close(left);   // its maker was killed: nothing holds it
  ::close(other);  // a leftover, but of another name
  // Entries of the pattern that are no file of ours, under names the two made do not have.
  std::vector<std::string> others;
  for (std::uint64_t random = 0; others.size() < 2; ++random) {
    const std::string name = TemporaryName("trivia.und", random);
    if (name != held_name && name != left_name) others.push_back(name);
  }
  const std::string directory = others[0], link = others[1];
  ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);       // not a file
  ASSERT_EQ(::symlink("trivia.und", link.c_str()), 0);  // not followed
  WriteFileBytes("trivia.und", "keep");

  RemoveLeftoverTemporaries("trivia.und");

  EXPECT_TRUE(std::filesystem::exists(held_name));
  EXPECT_FALSE(std::filesystem::exists(left_name));
  EXPECT_TRUE(std::filesystem::exists(other_name));
  EXPECT_TRUE(std::filesystem::is_directory(directory));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFileBytes("trivia.und"), "keep");

  ::close(held);  // now a leftover too
  RemoveLeftoverTemporaries("./trivia.und");
  EXPECT_FALSE(std::filesystem::exists(held_name));
}

// A sweep that knows not the file a temporary stands for takes only what carries both
// the check in its name and the mark it was made with: a user's file whose name carries
// the check by chance stays, and so does a marked one its maker still holds.
TEST(TemporaryFiles, ASweepOfEveryFilesTemporariesTakesOnlyMarkedOnes) {
  ScratchDir dir;
  WriteFileBytes("trivia.dat", "");
  std::string left, held;
  int left_fd = -1, held_fd = -1;
  ASSERT_EQ(MakeTemporaryBeside("all.txt", left, left_fd), 0);
  ASSERT_EQ(MakeTemporaryBeside("notes.txt", held, held_fd), 0);
  ::close(left_fd);  // its maker gone, as a killed one is
  const std::string by_chance = TemporaryName("scores.txt", 3);
  WriteFileBytes(by_chance, "the user's");
  ASSERT_TRUE(IsTemporaryOfAnyFile(by_chance));
  RemoveEveryLeftoverTemporaryBeside("trivia.dat");
  EXPECT_FALSE(std::filesystem::exists(left)) << left;
  EXPECT_TRUE(std::filesystem::exists(held)) << held;
  EXPECT_EQ(ReadFileBytes(by_chance), "the user's");
  ::close(held_fd);
}

TEST(TemporaryFiles, AreMadeOnlyForTheOwner) {
  ScratchDir dir;
  std::string name;
  int fd = -1;
  ASSERT_EQ(MakeTemporaryBeside("3rdparty.dat", name, fd), 0);
  struct stat st;
  ASSERT_EQ(::fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u | S_ISVTX) << "the owner's alone, with the temporaries' mark";
  EXPECT_EQ(st.st_size, 0);
  ::close(fd);
  EXPECT_EQ(MakeTemporaryBeside("no/such/dir/x.dat", name, fd), ENOENT);
}

}  // namespace
