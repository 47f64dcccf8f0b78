// The link rule, as root in a folder another account can write: a link is followed only
// when the running user or the folder's owner made it, also when the other account
// swaps names between the look and the use.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "console/console_services.h"
#include "console/files/file_services.h"
#include "console/files/temporary_files.h"
#include "console/run_time_error.h"
#include "store/record_file.h"
#include "tests/support/child_process.h"
#include "tests/support/root_check.h"
#include "tests/support/scripted_io.h"

namespace {

constexpr uid_t kOther = 65534;  // the unprivileged account of the tests

// Root's scratch folder, sticky and open to every account as the system's temporary
// folder is, with a file only root may read beside it.
struct LinkRule : ::testing::Test {
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, as the suite runs in CI";
    StartConsole(io);
    ASSERT_EQ(::chmod(".", 01777), 0);
    ::mkdir("private", 0700);
    WriteFileBytes("private/secret", "root's own\n");
    ::chmod("private/secret", 0600);
    secret = dir.path + "/private/secret";
  }
  // Runs `body` as the other account, which must succeed.
  static void AsOther(const std::function<bool()>& body) {
    ASSERT_EQ(RunAsUnprivileged([&] { return body() ? 0 : 1; }), 0);
  }
  std::string Secret() const { return ReadFileBytes(secret); }
  ScratchDir dir;
  ScriptedIo io;
  std::string secret;
};

TEST_F(LinkRule, ALinkIsFollowedOnlyWhereItsOwnerIsTheUserOrTheFolders) {
  const std::string s = secret;
  AsOther([&] {
    return ::symlink(s.c_str(), "planted") == 0 && ::symlink("/nowhere/new", "dangling") == 0 &&
           ::symlink((s + "-new").c_str(), "to-new") == 0 && ::symlink("private", "folder") == 0 &&
           ::mkdir("theirs", 0755) == 0 && ::symlink("../private/secret", "theirs/link") == 0;
  });
  ASSERT_EQ(::symlink(secret.c_str(), "mine"), 0);
  using K = FileKind;
  const struct {
    const char* name;
    std::string path;
    OpenRules rules;
    int err;
    FileKind found;
  } cases[] = {
      {"another's link, read", "planted", {.flags = O_RDONLY}, kErrnoForeignLink, K::kForeignLink},
      {"another's link, written", "planted", {.flags = O_RDWR}, kErrnoForeignLink, K::kForeignLink},
      {"another's link to nothing, made", "to-new", {.flags = O_WRONLY | O_CREAT}, kErrnoForeignLink, K::kForeignLink},
      {"another's link in the path", "folder/secret", {.flags = O_RDONLY}, kErrnoForeignLink, K::kForeignLink},
      {"another's link in the path, absolute",
       dir.path + "/folder/secret",
       {.flags = O_RDONLY},
       kErrnoForeignLink,
       K::kForeignLink},
      {"the user's own link", "mine", {.flags = O_RDONLY}, 0, K::kFile},
      {"the folder owner's link", "theirs/link", {.flags = O_RDONLY}, 0, K::kFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = -1;
    FileKind found = K::kNothing;
    EXPECT_EQ(OpenUserFile(c.path, c.rules, fd, found), c.err);
    EXPECT_EQ(found, c.found);
    if (fd >= 0) ::close(fd);
  }
  EXPECT_EQ(KindOfName("planted"), K::kForeignLink) << "named as such, not followed";
  EXPECT_EQ(KindOfName("planted", Links::kRefused), K::kLink);
  EXPECT_EQ(KindOfName("mine"), K::kFile);
  EXPECT_FALSE(std::filesystem::exists(secret + "-new")) << "nothing made behind another's link";
  EXPECT_EQ(FaultWords(kErrnoForeignLink), "a link another account made (DOS error 5)");
  EXPECT_EQ(OpeningFaultWords(kErrnoForeignLink, K::kForeignLink), "a link another account made; nothing written");
}

// The user's own links to objects with no path, as /dev/stdin and /dev/fd/63 of a
// pipe are, reach the pipe: only the system's following of the link can.
TEST_F(LinkRule, TheUsersLinkToAPipeReachesThePipe) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ASSERT_EQ(::write(pipe_fds[1], "x", 1), 1);
  const std::string path = "/dev/fd/" + std::to_string(pipe_fds[0]);
  int fd = -1;
  FileKind found = FileKind::kNothing;
  EXPECT_EQ(KindOfName(path), FileKind::kFifo);
  ASSERT_EQ(OpenUserFile(path, {.flags = O_RDONLY, .fifo = true}, fd, found), 0);
  EXPECT_EQ(found, FileKind::kFifo);
  char c = 0;
  EXPECT_EQ(::read(fd, &c, 1), 1);
  EXPECT_EQ(c, 'x');
  ::close(fd), ::close(pipe_fds[0]), ::close(pipe_fds[1]);
}

// Every service that writes refuses another's link before it writes a byte, and leaves
// the link and what it names as they were.
TEST_F(LinkRule, NoServiceWritesThroughAnothersLink) {
  const std::string s = secret;
  AsOther([&] { return ::symlink(s.c_str(), "list.dat") == 0; });
  EXPECT_EQ(TryAppendTextLines("list.dat", {"appended"}), kErrnoForeignLink);
  EXPECT_EQ(TryCreateTextFile("list.dat", {"ok"}), kErrnoForeignLink);
  EXPECT_EQ(TryReplaceTextFile("list.dat", "replaced"), kErrnoForeignLink);
  std::string bytes;
  EXPECT_EQ(TryReadTextFile("list.dat", bytes), kErrnoForeignLink);
  FileReplacement r;
  EXPECT_EQ(BeginFileReplacement(r, "list.dat", true), kErrnoForeignLink);
  RecordFile records;
  EXPECT_EQ(OpenRecordFileFor(records, "list.dat", 1, RecordAccess::kReadWrite), kErrnoForeignLink);
  ScriptedIo guarded_io;
  StartConsole(guarded_io);
  EXPECT_EQ(RunUntilEnd([] {
              TextFile f;
              OpenTextForAppend(f, "list.dat");
            }),
            kErrorAccessDenied)
      << "the guarded form: access denied";
  EXPECT_EQ(Secret(), "root's own\n");
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"list.dat", "private"})) << "no temporary made";
}

// A sweep of leftovers acts on no name that is a link, nor in the folder behind one.
TEST_F(LinkRule, ASweepActsNeitherThroughALinkNorBehindIt) {
  ::mkdir("private/game", 0700);
  WriteFileBytes("private/game/3rdparty.dat", "mods\r\n");
  const std::string leftover = TemporaryName("private/game/3rdparty.dat", 1);
  WriteFileBytes(leftover, "looks like a leftover");
  WriteFileBytes("private/game/3rdparty.dat.new-abc123", "so does this");
  const std::string target = dir.path + "/private/game/3rdparty.dat";
  AsOther([&] { return ::symlink(target.c_str(), "3rdparty.dat") == 0; });
  RemoveLeftoverReplacements("3rdparty.dat");
  EXPECT_TRUE(std::filesystem::exists(leftover));
  EXPECT_TRUE(std::filesystem::exists("private/game/3rdparty.dat.new-abc123"));
  ::unlink("3rdparty.dat");
  ASSERT_EQ(::symlink(target.c_str(), "3rdparty.dat"), 0);  // root's own: still a link
  RemoveLeftoverReplacements("3rdparty.dat");
  EXPECT_TRUE(std::filesystem::exists(leftover));
  RemoveLeftoverReplacements("private/game/3rdparty.dat");
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_FALSE(std::filesystem::exists("private/game/3rdparty.dat.new-abc123"));
}

// The other account swaps the name between its own file and a link to root's file as
// fast as it can while root writes: root writes the other account's file or refuses,
// never through the link.
TEST_F(LinkRule, ANameSwappedBetweenTheLookAndTheUseIsNeverWrittenThrough) {
  const std::string s = secret;
  AsOther([&] { return ::close(::open("kept", O_WRONLY | O_CREAT, 0666)) == 0; });
  // The swapper: "name" is, in turn, the other account's file and its link, each put
  // there by a rename, which no look can see halfway.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t swapper = ::fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) ::_exit(1);
    ::close(ready[0]);
    (void)!::write(ready[1], "x", 1);
    for (;;) {
      (void)!::link("kept", "file"), (void)!::rename("file", "name");
      (void)!::symlink(s.c_str(), "link"), (void)!::rename("link", "name");
    }
  }
  ::close(ready[1]);
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  // Openings by the thousand, and the services that write whole files (each forced to
  // the disk, so fewer): each writes the other account's file or refuses the link.
  int written = 0, refused = 0;
  for (int i = 0; i < 20'200; ++i) {
    int err = 0;
    if (i < 20'000) {
      int fd = -1;
      FileKind found = FileKind::kNothing;
      err = OpenUserFile("name", {.flags = O_WRONLY}, fd, found);
      if (fd >= 0) err = ::write(fd, "root\r\n", 6) == 6 ? 0 : errno, ::close(fd);
    } else {
      err = i % 2 ? TryAppendTextLines("name", {"root"}) : TryReplaceTextFile("name", "root\r\n");
    }
    (err == 0 ? written : refused) += 1;
    ASSERT_TRUE(err == 0 || err == kErrnoForeignLink || err == ENOENT) << FaultWords(err);
  }
  RecordProperty("written", written);
  RecordProperty("refused", refused);
  ::kill(swapper, SIGKILL);
  ::waitpid(swapper, nullptr, 0);
  EXPECT_EQ(Secret(), "root's own\n");
}

}  // namespace
