// Reading the command line: the programs' options, --help and --version.

#include "console/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#ifndef WANDRICK_VERSION
#define WANDRICK_VERSION "unknown"
#endif

namespace {

[[noreturn]] void PrintAndExit(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::exit(std::fflush(stdout) == 0 ? 0 : 1);
}

std::string UsageLine(const CommandLine& line) {
  std::string_view usage = line.usage;
  return std::string(usage.substr(0, usage.find('\n')));
}

const OptionSpec* FindOption(const CommandLine& line, std::string_view name) {
  for (const OptionSpec& known : line.options)
    if (name == known.name) return &known;
  return nullptr;
}

bool LooksLikeOption(const char* arg) { return arg[0] == '-' && arg[1] != '\0'; }

// A standard stream the program was started without (">&-") would give its number to
// the next file opened, and lines meant for the stream would land in that file: each
// closed one is taken by /dev/null, opened the other way round, so that writing to
// standard output (or reading standard input) still fails as on a closed stream.
void TakeClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int taken = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    if (taken >= 0 && taken != fd) {
      ::dup2(taken, fd);
      ::close(taken);
    }
  }
}

}  // namespace

bool OptionGiven(const std::vector<GivenOption>& given, std::string_view name) {
  for (const GivenOption& option : given)
    if (name == option.name) return true;
  return false;
}

void RefuseCommandLine(const CommandLine& line, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n%s\n", line.program, message.c_str(), UsageLine(line).c_str());
  std::exit(2);
}

std::vector<GivenOption> ReadCommandLine(int argc, char** argv, const CommandLine& line) {
  TakeClosedStandardStreams();
  std::vector<GivenOption> given;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help") PrintAndExit(line.usage);
    if (arg == "--version") PrintAndExit(std::string(line.program) + " " + WANDRICK_VERSION + "\n");
    if (!LooksLikeOption(argv[i])) RefuseCommandLine(line, "unexpected argument '" + Printable(arg) + "'");
    size_t equals = arg.find('=');
    std::string_view name = arg.substr(0, equals);
    const OptionSpec* known = FindOption(line, name);
    if (!known) RefuseCommandLine(line, "unknown option '" + Printable(name) + "'");
    GivenOption option{known->name, "", false};
    if (equals != std::string_view::npos) {
      if (known->value == OptionSpec::Value::kNone)
        RefuseCommandLine(line, "option '" + std::string(name) + "' takes no value");
      option.value = std::string(arg.substr(equals + 1));
      option.has_value = true;
    } else if (known->value != OptionSpec::Value::kNone && i + 1 < argc &&
               (known->value == OptionSpec::Value::kRequired || !LooksLikeOption(argv[i + 1]))) {
      option.value = argv[++i];
      option.has_value = true;
    } else if (known->value == OptionSpec::Value::kRequired) {
      RefuseCommandLine(line, "option '" + std::string(name) + "' needs a value");
    }
    given.push_back(option);
  }
  return given;
}
