// The programs' command lines: --help, --version and each program's own options,
// read before the console is set up. Anything else ends the program with a one-line
// message, the usage line and exit status 2; what the message quotes of the command
// line shows its control bytes escaped.
#pragma once

#include <string_view>
#include <vector>

#include "console/text.h"

struct OptionSpec {
  enum class Value { kNone, kRequired, kOptional };
  const char* name;  // with its dashes: "--drive"
  Value value = Value::kNone;
};

// The console's option, which both programs take: draw on black whatever the
// terminal says of its background.
inline constexpr OptionSpec kOnBlackOption = {"--on-black"};
// And the other: the sixteen colours by the terminal's own palette, never the PC's
// values, where the terminal could show those.
inline constexpr OptionSpec kTerminalPaletteOption = {"--terminal-palette"};

struct CommandLine {
  const char* program;  // "wdkedit"
  const char* usage;    // the --help text; its first line is the usage line
  std::vector<OptionSpec> options;
};

// One option as given. `has_value` tells "--export" from "--export=" (an empty value).
struct GivenOption {
  const char* name;
  std::string value;
  bool has_value = false;
};

// The options in the order given. A value comes as "--name=VALUE" or as the next
// argument; an optional value is taken from the next argument only when that is no
// option ("-" alone is a value: standard input or output). --help and --version are
// answered here and end the program with status 0. First of all, a standard stream
// the program was started without is taken, so that no file it opens gets its number.
std::vector<GivenOption> ReadCommandLine(int argc, char** argv, const CommandLine& line);

// True when the option (by its name with the dashes) was given.
bool OptionGiven(const std::vector<GivenOption>& given, std::string_view name);

// The one-line message, the usage line, exit status 2. For the programs' own checks
// of what their options say ("--drive needs LETTER=DIR").
[[noreturn]] void RefuseCommandLine(const CommandLine& line, const std::string& message);
