// Temporary files: names DOS shows as they are, held while in use, leftovers swept.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <vector>

#include "console/files/temporary_files.h"
#include "tests/support/scripted_io.h"

namespace {

TEST(TemporaryFiles, NamesAreEightThreeCapitalsOfTheStem) {
  const struct {
    const char* path;
    const char* pattern;
  } cases[] = {
      {"trivia.und", "TRIV[0-9A-F]{4}\\.WDK"}, {"3rdparty.dat", "3RDP[0-9A-F]{4}\\.WDK"},
      {"q.txt", "Q[0-9A-F]{4}\\.WDK"},         {"my questions.txt", "MY_Q[0-9A-F]{4}\\.WDK"},
      {".profile", "_PRO[0-9A-F]{4}\\.WDK"},   {"game/VORN.CFG", "game/VORN[0-9A-F]{4}\\.WDK"},
  };
  for (const auto& c : cases) {
    const std::string name = TemporaryName(c.path, 0x5C);
    EXPECT_TRUE(std::regex_match(name, std::regex(c.pattern))) << c.path << " gives " << name;
    EXPECT_EQ(name.substr(name.size() - 6, 2), "5C") << c.path;
  }
}

TEST(TemporaryFiles, APatternBelongsToItsNameInAnyCaseOnly) {
  const std::string mine = TemporaryName("trivia.und", 7).substr(0, 8) + ".WDK";
  EXPECT_TRUE(IsTemporaryFor("trivia.und", mine));
  EXPECT_TRUE(IsTemporaryFor("TRIVIA.UND", mine));  // one file to DOS: one pattern
  std::string lower = mine;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(IsTemporaryFor("trivia.und", lower));
  EXPECT_FALSE(IsTemporaryFor("trivia.dat", mine));  // the same stem, another name
  EXPECT_FALSE(IsTemporaryFor("trivia.und", mine + "x"));
  EXPECT_FALSE(IsTemporaryFor("trivia.und", mine.substr(0, 6) + "GG.WDK"));
  EXPECT_FALSE(IsTemporaryFor("trivia.und", mine.substr(0, 8) + ".TMP"));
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
  // Entries of the pattern that are no file of ours, under tags the two made do not have.
  std::vector<std::string> others;
  for (unsigned tag = 0; others.size() < 2; ++tag) {
    const std::string name = TemporaryName("trivia.und", tag);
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

TEST(TemporaryFiles, AreMadeOnlyForTheOwner) {
  ScratchDir dir;
  std::string name;
  int fd = -1;
  ASSERT_EQ(MakeTemporaryBeside("3rdparty.dat", name, fd), 0);
  struct stat st;
  ASSERT_EQ(::fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  ::close(fd);
  EXPECT_EQ(MakeTemporaryBeside("no/such/dir/x.dat", name, fd), ENOENT);
}

}  // namespace
