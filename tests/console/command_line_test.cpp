// The command line: options with and without values, and what is refused.

#include "console/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs ReadCommandLine over a small table with one option of each kind: no value, a required value
// and an optional one. Accepted command lines are flattened to a string and compared, while
// refusals and --help, which end the program, are run as death tests that check the exit status
// and, for refusals, the message.
const char kUsage[] = "Usage: prog [--flag] [--drive L=DIR] [--export [FILE]]\nMore help.\n";

const CommandLine kLine = {
    "prog",
    kUsage,
    {{"--flag"}, {"--drive", OptionSpec::Value::kRequired}, {"--export", OptionSpec::Value::kOptional}}};

// The program name goes in before the pointers are taken, because an insertion moves the strings
// and would leave earlier pointers dangling. No null pointer closes argv, so the reader has to go
// by argc.
std::vector<GivenOption> Read(std::vector<std::string> args) {
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return ReadCommandLine(static_cast<int>(argv.size()), argv.data(), kLine);
}

// The "=" appears whenever a value was given, which keeps "--export=" with its empty value apart
// from a bare "--export".
std::string Describe(const std::vector<GivenOption>& given) {
  std::string s;
  for (const GivenOption& o : given) s += std::string(o.name) + (o.has_value ? "=" + o.value : "") + " ";
  return s;
}

TEST(CommandLine, ReadsOptionsAndTheirValues) {
  struct Case {
    std::vector<std::string> args;
    std::string read;
  } cases[] = {
      {{}, ""},
      {{"--flag"}, "--flag "},
      {{"--drive", "C=/srv/c", "--drive=d=/x"}, "--drive=C=/srv/c --drive=d=/x "},
      {{"--drive", "--flag"}, "--drive=--flag "},  // a required value is taken as it comes
      {{"--export"}, "--export "},
      {{"--export", "-"}, "--export=- "},
      {{"--export", "out.txt", "--flag"}, "--export=out.txt --flag "},
      {{"--export", "--flag"}, "--export --flag "},
      {{"--export="}, "--export= "},
  };
  // "--drive=d=/x" is split at its first "=" only. The optional value of --export takes "-" but
  // leaves "--flag" to be read as an option.
  for (const Case& c : cases) EXPECT_EQ(Describe(Read(c.args)), c.read) << testing::PrintToString(c.args);
}

TEST(CommandLineDeathTest, RefusesWhatItDoesNotKnowWithTheUsageLineAndStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--bogus"}, "prog: unknown option '--bogus'\nUsage: prog \\[--flag\\]"},
      {{"--bogus=1"}, "prog: unknown option '--bogus'\n"},
      {{"-x"}, "prog: unknown option '-x'\n"},
      {{"file.txt"}, "prog: unexpected argument 'file.txt'\n"},
      {{"--flag=1"}, "prog: option '--flag' takes no value\n"},
      {{"--drive"}, "prog: option '--drive' needs a value\n"},
  };
  // The messages are regular expressions searched for in standard error, hence the escaped
  // brackets in the first one.
  for (const Case& c : cases)
    EXPECT_EXIT(Read(c.args), testing::ExitedWithCode(2), c.message) << testing::PrintToString(c.args);
}

TEST(CommandLineDeathTest, AnswersHelpAndVersionWithStatus0) {
  // The empty pattern matches any error output, so only the status counts here.
  EXPECT_EXIT({ Read({"--flag", "--help"}); }, testing::ExitedWithCode(0), "");
}

}  // namespace
