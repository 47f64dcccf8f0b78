// The scripted terminal for the browser's in-process tests, and what they read back.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "tests/editor/trivia_files.h"
#include "tests/support/file_watch.h"
#include "tests/support/sanitizers.h"
#include "tests/support/screen_texts.h"
#include "tests/support/scripted_io.h"

// A scripted terminal that also notes, at each wait of one second, the screen as it
// stood, and optionally at each read how many descriptors name "trivia.dat".
struct BrowserIo : ScriptedIo {
  struct Snapshot {
    std::vector<std::string> rows;  // rows 1..25
    std::vector<int> colours;       // the first cell's foreground of each row
  };
  std::vector<Snapshot> at_sleep;
  std::vector<size_t> output_at_read;  // the output's length at each read
  bool count_trivia_descriptors = false;
  std::vector<int> trivia_descriptors_at_read;

  bool Sleep(int ms) override {
    ScriptedIo::Sleep(ms);
    Snapshot s;
    for (int r = 1; r <= rows; ++r) {
      s.rows.push_back(ModelRow(r));
      s.colours.push_back(ModelColour(1, r));
    }
    at_sleep.push_back(s);
    return false;
  }
  int Read(unsigned char* buffer, int size, int timeout_ms) override {
    output_at_read.push_back(output.size());
    if (count_trivia_descriptors) trivia_descriptors_at_read.push_back(OpenDescriptors(0, "/trivia.dat"));
    return ScriptedIo::Read(buffer, size, timeout_ms);
  }
};

inline int Browse() {
  return RunUntilEnd([] { BrowseTrivia(); });
}

// The record number on row 3 ("Question Number [5] of[41]"), or kNoRecordShown.
inline int ShownRecord() { return RecordShownIn(ModelRow(3)); }

// The last record number on row 3, or kNoRecordShown.
inline int ShownLast() { return LastRecordShownIn(ModelRow(3)); }

// A counter of /proc/self/io ("syscr", "syscw", "rchar"...), or -1 where there is none.
// AddressSanitizer makes write calls of its own (it probes memory through a pipe), so
// under it the write count means nothing and is reported as missing.
inline long ProcessIoCounter(const std::string& name) {
  if (kUnderAddressSanitizer && name == "syscw") return -1;
  std::ifstream f("/proc/self/io");
  std::string key;
  long value;
  while (f >> key >> value)
    if (key == name + ":") return value;
  return -1;
}

// The file's modification time in nanoseconds, or -1.
inline long long ModifiedNs(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}
