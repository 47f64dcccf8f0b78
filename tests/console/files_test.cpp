// File services: the presence test, the append rules, record files, run-time errors.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>

#include "console/console_services.h"
#include "console/file_services.h"
#include "console/run_time_error.h"
#include "tests/support/scripted_io.h"
#include "tests/support/root_check.h"

namespace {

struct Files : ::testing::Test {
  void SetUp() override { StartConsole(io); }
  ScratchDir dir;
  ScriptedIo io;
};

TEST_F(Files, FilePresent) {
  WriteFileBytes("plain", "x");
  WriteFileBytes(".hidden", "");
  WriteFileBytes("readonly", "x");
  ::chmod("readonly", 0444);
  ::mkdir("folder", 0755);
  ::symlink("nowhere", "dangling");
  struct {
    Text path;
    bool present;
  } cases[] = {
      {"plain", true},     {".hidden", true},  {"readonly", true},        {"folder", false},
      {"missing", false},  {"", false},        {"dangling", false},       {"./plain", true},
      {"PLAIN", false},    {" plain", false},  {Text("plain\0x", 7), false}, {"/dev/null", true},
  };
  for (const auto& c : cases) EXPECT_EQ(FilePresent(c.path), c.present) << c.path;
}

// ---- Appending ------------------------------------------------------------------

struct AppendCase {
  const char* name;
  std::string before;
  std::string after;
};

TEST_F(Files, AppendCutsAtACtrlZAmongTheLast128Bytes) {
  const std::string far_back = "a\x1a" + std::string(200, 'b');
  const AppendCase cases[] = {
      {"empty file", "", "L1\r\nL2\r\n"},
      {"no final line end joins the last line", "old", "oldL1\r\nL2\r\n"},
      {"ctrl-z as the last byte", "old\r\n\x1a", "old\r\nL1\r\nL2\r\n"},
      {"bytes after a ctrl-z are cut too", "old\r\n\x1a junk\x1a more", "old\r\nL1\r\nL2\r\n"},
      {"a ctrl-z farther back stays", far_back, far_back + "L1\r\nL2\r\n"},
      {"ctrl-z exactly 128 bytes from the end", "x\x1a" + std::string(127, 'y'), "x" "L1\r\nL2\r\n"},
  };
  for (const AppendCase& c : cases) {
    WriteFileBytes("list", c.before);
    TextFile f;
    OpenTextForAppend(f, "list");
    WriteTextLine(f, "L1");
    WriteTextLine(f, "L2");
    CloseTextFile(f);
    EXPECT_EQ(ReadFileBytes("list"), c.after) << c.name;
  }
}

TEST_F(Files, LinesLongerThanTheBufferGoOutWhole) {
  WriteFileBytes("list", "");
  TextFile f;
  OpenTextForAppend(f, "list");
  Text long_line(300, 'w');
  WriteTextLine(f, long_line);
  CloseTextFile(f);
  EXPECT_EQ(ReadFileBytes("list"), long_line + "\r\n");
}

TEST_F(Files, CreateEmptiesAnExistingFile) {
  WriteFileBytes("marker", "old contents");
  TextFile f;
  CreateTextFile(f, "marker");
  WriteTextLine(f, "ok");
  CloseTextFile(f);
  EXPECT_EQ(ReadFileBytes("marker"), "ok\r\n");
}

// ---- Failures end the program with the report ----------------------------------

const std::regex kReport("Runtime error ([0-9]{3}) at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n$");

std::string ReportNumber(const std::string& output) {
  std::smatch m;
  return std::regex_search(output, m, kReport) ? m[1].str() : "none";
}

TEST_F(Files, FailuresEndWithTheReport) {
  ::mkdir("folder", 0755);
  WriteFileBytes("short", std::string(10, 'x'));
  struct {
    const char* name;
    std::function<void()> body;
    int status;
  } cases[] = {
      {"append to a missing file", [] { TextFile f; OpenTextForAppend(f, "missing"); }, 2},
      {"append in a missing directory", [] { TextFile f; OpenTextForAppend(f, "nodir/x"); }, 2},
      {"append to a directory", [] { TextFile f; OpenTextForAppend(f, "folder"); }, 5},
      {"open a missing record file", [] { RecordFile f; OpenRecordFile(f, "missing", 615); }, 2},
      {"short record read", [] { RecordFile f; OpenRecordFile(f, "short", 615); ReadRecord(f, std::string(615, 0).data()); }, 100},
      {"close a file that is not open", [] { RecordFile f; CloseRecordFile(f); }, 103},
      {"write a line to a file that is not open", [] { TextFile f; WriteTextLine(f, "x"); }, 103},
      {"append to a full disk", [] { TextFile f; OpenTextForAppend(f, "/dev/full"); WriteTextLine(f, "x"); CloseTextFile(f); }, 101},
  };
  for (auto& c : cases) {
    StartConsole(io);
    io.output.clear();
    EXPECT_EQ(RunUntilEnd(c.body), c.status) << c.name;
    char expected[4];
    std::snprintf(expected, sizeof expected, "%03d", c.status);
    EXPECT_EQ(ReportNumber(io.output), expected) << c.name;
    EXPECT_TRUE(io.restored) << c.name;
  }
}

TEST_F(Files, ThePlaceNamesTheCallSite) {
  Here first = Here::current();
  Here second = Here::current();
  EXPECT_NE(RunTimeErrorText(2, first), RunTimeErrorText(2, second));
  EXPECT_EQ(RunTimeErrorText(5, first).substr(0, 21), "Runtime error 005 at ");
  char line[8];
  std::snprintf(line, sizeof line, "%04X.", first.line());
  EXPECT_NE(RunTimeErrorText(5, first).find(line), std::string::npos) << "the offset is the line";
}

// No write bit in the mode makes a file read-only for everyone, root included.
TEST_F(Files, ReadOnlyFilesGiveErrorFiveAlsoForRoot) {
  SKIP_UNLESS_ROOT();
  WriteFileBytes("list", "keep\x1a");
  WriteFileBytes("marker", "old");
  WriteFileBytes("records", std::string(615, 'r'));
  for (const char* name : {"list", "marker", "records"}) ::chmod(name, 0444);
  struct {
    const char* name;
    void (*body)();
  } cases[] = {
      {"append to a read-only file", [] { TextFile f; OpenTextForAppend(f, "list"); }},
      {"create over a read-only file", [] { TextFile f; CreateTextFile(f, "marker"); }},
      {"open a read-only record file", [] { RecordFile f; OpenRecordFile(f, "records", 615); }},
  };
  auto reports_five = [](void (*body)()) {
    ScriptedIo child_io;
    StartConsole(child_io);
    int s = RunUntilEnd(body);
    return s == 5 && ReportNumber(child_io.output) == "005" ? 0 : 1;
  };
  for (auto& c : cases) {
    EXPECT_EQ(reports_five(c.body), 0) << c.name << " as root";
    EXPECT_EQ(RunAsUnprivileged([&] { return reports_five(c.body); }), 0) << c.name << " unprivileged";
  }
  StartConsole(io);
  EXPECT_EQ(ReadFileBytes("list"), "keep\x1a") << "nothing written, the Ctrl-Z not cut";
  EXPECT_EQ(ReadFileBytes("marker"), "old");
  EXPECT_EQ(ReadFileBytes("records"), std::string(615, 'r'));
  RecordFile g;
  EXPECT_EQ(TryOpenRecordFile(g, "records", 615), 5) << "the unguarded opening reports the number instead";
  EXPECT_EQ(RunAsUnprivileged([] { RecordFile h; return TryOpenRecordFile(h, "records", 615); }), 5);
}

TEST_F(Files, AWriteBitForAnyoneIsNoReadOnlyFile) {
  const mode_t modes[] = {0200, 0020, 0002, 0644};
  for (mode_t mode : modes) {
    SCOPED_TRACE(mode);
    WriteFileBytes("list", "old\r\n");
    WriteFileBytes("records", std::string(615, 'r'));
    ::chmod("list", mode);
    ::chmod("records", mode);
    TextFile f;
    OpenTextForAppend(f, "list");  // as root: the mode's write bit is enough
    WriteTextLine(f, "new");
    CloseTextFile(f);
    EXPECT_EQ(ReadFileBytes("list"), "old\r\nnew\r\n");
    RecordFile r;
    EXPECT_EQ(TryOpenRecordFile(r, "records", 615), 0);
  }
}

TEST_F(Files, ANewFileIsNotReadOnlyWhateverTheUmask) {
  mode_t old_mask = ::umask(0222);
  TextFile f;
  CreateTextFile(f, "marker");
  WriteTextLine(f, "ok");
  CloseTextFile(f);
  ::umask(old_mask);
  EXPECT_EQ(ReadFileBytes("marker"), "ok\r\n");
}

// ---- Record files -------------------------------------------------------------------

TEST_F(Files, RecordsReadAndWrittenInPlace) {
  std::string bytes;
  for (char c : std::string("abcd")) bytes += std::string(615, c);
  bytes += "tail";  // not a whole record
  WriteFileBytes("records", bytes);
  RecordFile f;
  OpenRecordFile(f, "records", 615);
  EXPECT_EQ(RecordCount(f), 4);
  std::string rec(615, 0);
  SeekRecord(f, 2);
  ReadRecord(f, rec.data());
  EXPECT_EQ(rec, std::string(615, 'c'));
  EXPECT_EQ(f.position, 3);
  SeekRecord(f, 1);
  WriteRecord(f, std::string(615, 'X').data());
  std::string block(615 * 8, 0);
  SeekRecord(f, 0);
  EXPECT_EQ(ReadRecordBlock(f, block.data(), 8), 4) << "a block read stops at the last whole record";
  CloseRecordFile(f);
  bytes.replace(615, 615, std::string(615, 'X'));
  EXPECT_EQ(ReadFileBytes("records"), bytes) << "one record changed, the size and the trailing bytes kept";
}

}  // namespace
