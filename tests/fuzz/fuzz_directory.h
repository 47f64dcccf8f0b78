// The folder a fuzz target's files live in: its own, in memory where there is such a
// place (every write of the file services waits for the disk), made at the target's
// start and removed at its exit.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string& FuzzDirectory() {
  static std::string directory;
  return directory;
}

// Makes the folder (named after `target`) and enters it; aborts when it cannot.
inline void EnterFuzzDirectory(const std::string& target) {
  const std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string name = base + "/wandrick-" + target + "-XXXXXX";
  if (!::mkdtemp(name.data()) || ::chdir(name.c_str()) != 0) std::abort();
  FuzzDirectory() = name;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(FuzzDirectory(), ec);
  });
}
