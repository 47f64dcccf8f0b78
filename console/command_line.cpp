// --help and --version.

#include "console/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef WANDRICK_VERSION
#define WANDRICK_VERSION "unknown"
#endif

void AnswerInfoOptions(int argc, char** argv, const char* program, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(usage, stdout);
      std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s %s\n", program, WANDRICK_VERSION);
      std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    }
  }
}
