// The programs' command lines, run for real: an unknown option or a bad --drive gives
// one line on standard error naming it, the usage line and exit status 2, before the
// console is set up, so nothing is drawn and no file is touched.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "pty_terminal.h"
#include "tests/support/child_process.h"
#include "tests/support/scripted_io.h"

namespace {

struct Refusal {
  const char* program;
  std::vector<std::string> args;
  std::string message;  // the first line on standard error
};

std::string UsageLine(const char* program) {
  return std::string(program) == std::string(WDKINS_PATH)
             ? "Usage: wdkins [--install | --uninstall | --status] [OPTION]..."
             : "Usage: wdkedit";
}

TEST(CommandLineE2e, UnknownOptionsAndBadDrivesAreRefusedBeforeTheConsole) {
  ScratchDir dir;
  WriteFileBytes("trivia.dat", std::string(615, 'r'));
  WriteFileBytes("file", "");
  const Refusal cases[] = {
      {WDKEDIT_PATH, {"--bogus"}, "wdkedit: unknown option '--bogus'"},
      {WDKEDIT_PATH, {"-x", "--help"}, "wdkedit: unknown option '-x'"},
      {WDKINS_PATH, {"--bogus=1"}, "wdkins: unknown option '--bogus'"},
      {WDKINS_PATH, {"--drive", "C=" + dir.path, "--Drive", "D=."}, "wdkins: unknown option '--Drive'"},
      {WDKINS_PATH, {"--drive"}, "wdkins: option '--drive' needs a value"},
      {WDKINS_PATH, {"--drive", "C"}, "wdkins: --drive needs LETTER=DIR, not 'C'"},
      {WDKINS_PATH, {"--drive=C:/srv"}, "wdkins: --drive needs LETTER=DIR, not 'C:/srv'"},
      {WDKINS_PATH,
       {"--drive", "c=" + dir.path + "/nowhere"},
       "wdkins: --drive C: '" + dir.path + "/nowhere' is no directory"},
      {WDKINS_PATH, {"--drive", "C=file"}, "wdkins: --drive C: 'file' is no directory"},
      {WDKINS_PATH, {"--drive", "C=.", "--drive=c=."}, "wdkins: --drive C given twice"},
      // What the terminal would act on is escaped, as everywhere a value is quoted.
      {WDKINS_PATH, {"--drive", "C\x1b]0;owned\x07"}, "wdkins: --drive needs LETTER=DIR, not 'C\\x1B]0;owned\\x07'"},
      {WDKINS_PATH, {"--drive", "C=no\x1b[2J"}, "wdkins: --drive C: 'no\\x1B[2J' is no directory"},
  };
  for (const Refusal& c : cases) {
    std::vector<std::string> argv = {c.program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(argv));

    // Standard input at its end, the two output streams kept apart.
    ProgramRun run = RunProgram(argv);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    ASSERT_NE(run.err.find('\n'), std::string::npos);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.message);
    std::string rest = run.err.substr(run.err.find('\n') + 1);
    EXPECT_EQ(rest.rfind(UsageLine(c.program), 0), 0u) << rest;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << "the message and the usage line";

    PtyTerminal term(80, 25);
    term.Start(argv, dir.path);
    EXPECT_EQ(term.WaitExit(), 2);
    EXPECT_EQ(term.RawOutput(),
              run.err.substr(0, run.err.find('\n')) + "\r\n" + rest.substr(0, rest.find('\n')) + "\r\n")
        << "nothing drawn: no cursor query, no colours, no clear";
  }
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"file", "trivia.dat"}));
  EXPECT_EQ(ReadFileBytes("trivia.dat"), std::string(615, 'r'));
}

}  // namespace
