// Appends that the disk takes only in part: the run-time error 101, and the file as it
// was, never a line cut off at the end of a list that another program reads. (Records
// are written only through the record store's changes, whose faults the power-cut
// model and the editor's fault tests hold.)

#include <gtest/gtest.h>

#include "console/console_services.h"
#include "console/files/file_services.h"
#include "console/run_time_error.h"
#include "tests/support/child_process.h"
#include "tests/support/scripted_io.h"

namespace {

TEST(TextAppendFault, APartlyTakenAppendLeavesTheFileAsItWas) {
  const struct {
    const char* name;
    std::string file;
    std::string lines;
    long limit;  // from the start of the file
  } cases[] = {
      {"two short lines, the disk full in the first", "mod1\r\n", "c:\\vorn\\wdk\\wandrick * c:\\vorn", 12},
      {"a line longer than the buffer, full after the first buffer", "mod1\r\n", std::string(300, 'x'), 200},
      {"a Ctrl-Z cut first, then full", "mod1\r\n\x1a old tail", "line", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFileBytes("list", c.file);
    int status = RunInChild({.file_size_limit = c.limit}, [&] {
      ScriptedIo io;
      StartConsole(io);
      return RunUntilEnd([&] {
        TextFile f;
        OpenTextForAppend(f, "list");
        WriteTextLine(f, c.lines);
        WriteTextLine(f, "`0T`2he `0W`2andrick");
        CloseTextFile(f);
      });
    });
    EXPECT_EQ(status, 101);
    // The Ctrl-Z and what follows it are cut at the opening, whatever comes after.
    EXPECT_EQ(ReadFileBytes("list"), c.file.substr(0, c.file.find('\x1a')));
  }
}

}  // namespace
