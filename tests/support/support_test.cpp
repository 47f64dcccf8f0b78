// The test support checked on its own: what a scripted run's end gives, the child
// processes' set-ups, and the file write watch, so that a fault here is not taken
// for a fault in the programs.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "tests/support/child_process.h"
#include "tests/support/file_watch.h"
#include "tests/support/scripted_io.h"

namespace {

// ---- Scripted run ends ---------------------------------------------------------------

TEST(RunUntilEnd, TellsAReturnAWaitForKeysAndABreakApart) {
  const struct {
    const char* name;
    const char* keys;
    bool hangs_up;
    int status;
  } cases[] = {
      {"the line is typed whole", "abc\r", false, kReturned},
      {"the keys run out within the line", "abc", false, kWaitingForInput},
      {"no keys at all", "", false, kWaitingForInput},
      {"Ctrl-\\ typed", "ab\x1c", false, 255},
      {"the terminal hangs up", "abc", true, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedIo io;
    StartConsole(io);
    if (*c.keys) io.Type(c.keys);
    io.hangs_up = c.hangs_up;
    EXPECT_EQ(RunUntilEnd([] { ReadTypedLine(); }), c.status);
  }
}

TEST(RunUntilEnd, AnEndAfterARunThatRanOutIsAnEndAgain) {
  ScriptedIo io;
  StartConsole(io);
  ASSERT_EQ(RunUntilEnd([] { ReadKeystroke(); }), kWaitingForInput);
  EXPECT_EQ(RunUntilEnd([] { EndProgram(3); }), 3);
}

// ---- Child processes ---------------------------------------------------------------

TEST(RunInChild, GivesTheBodysStatusOrTheSignal) {
  EXPECT_EQ(RunInChild({}, [] { return 7; }), 7);
  EXPECT_EQ(RunInChild({}, [] {
              ::raise(SIGTERM);
              return 0;
            }),
            128 + SIGTERM);
}

TEST(RunInChild, RunsAsNobodyWithoutGroups) {
  ASSERT_EQ(::geteuid(), 0u) << "the suite runs as root";
  EXPECT_EQ(RunAsUnprivileged([] { return ::geteuid() == 65534 && ::getegid() == 65534 && ::getgroups(0, nullptr) == 0 ? 0 : 1; }), 0);
}

TEST(RunInChild, LimitsTheFileSizeAsAFullDisk) {
  ScratchDir dir;
  int status = RunInChild({.file_size_limit = 10}, [] {
    std::FILE* f = std::fopen("grown", "wb");
    if (!f) return 2;
    std::setvbuf(f, nullptr, _IONBF, 0);
    bool refused = std::fwrite("0123456789abc", 1, 13, f) < 13;
    std::fclose(f);
    return refused ? 0 : 1;
  });
  EXPECT_EQ(status, 0) << "the write past the limit fails and the process lives on";
  EXPECT_EQ(ReadFileBytes("grown"), "0123456789");
}

TEST(RunInChild, CollectsWhatTheChildWrites) {
  std::string output;
  int status = RunInChild({.output = &output}, [] {
    std::printf("to stdout ");
    std::fprintf(stderr, "to stderr");
    return 0;
  });
  EXPECT_EQ(status, 0);
  // stdout reaches the pipe at the child's end, stderr at once.
  EXPECT_EQ(output, "to stderrto stdout ");
}

// ---- File write watch ----------------------------------------------------------------

TEST(FileWriteWatch, SeesAWriteOfTheSameBytesAndNotARead) {
  ScratchDir dir;
  WriteFileBytes("watched", "same");
  FileWriteWatch watch("watched");
  EXPECT_EQ(ReadFileBytes("watched"), "same");
  EXPECT_FALSE(watch.Written()) << "a read is no write";
  WriteFileBytes("other", "x");
  EXPECT_FALSE(watch.Written()) << "another file's write is not this one's";
  std::fstream f("watched", std::ios::in | std::ios::out | std::ios::binary);
  f.write("same", 4);
  f.close();
  EXPECT_TRUE(watch.Written());
  EXPECT_EQ(ReadFileBytes("watched"), "same");
}

}  // namespace
