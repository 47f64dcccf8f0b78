// A terminal for in-process tests: keys come from a script, output is collected,
// waits are only counted, and a program's end comes back to the test as a status.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/console_io.h"
#include "console/screen_model.h"
#include "console/console_services.h"
#include "console/file_services.h"
#include "console/run_time_error.h"

struct ScriptedIo : ConsoleIo {
  // Each Type() is one burst of bytes; between bursts the typist pauses, so a read that
  // is allowed to time out (a lone Esc waiting for more) does.
  void Type(std::string_view bytes) { chunks.emplace_back(bytes); }

  int Read(unsigned char* buffer, int size, int timeout_ms) override;
  int ReadAhead(unsigned char* buffer, int size) override;  // the answers: typed bursts come with Read
  // The console's questions to the terminal are answered (the cursor at start_col,
  // start_row; the background as background_answer says) and kept out of `output`.
  void Write(std::string_view bytes) override;
  bool MayAnswer() override { return true; }
  void Sleep(int ms) override { slept_ms += ms; }
  void WindowSize(int& c, int& r) override { c = cols; r = rows; }
  bool BreakSignalled() override { return break_signal; }
  bool TakeResize() override {
    bool r = resized;
    resized = false;
    return r;
  }
  void DiscardInput() override { chunks.clear(); }
  void Restore() override { restored = true; }

  std::vector<std::string> chunks;
  size_t chunk_pos = 0;   // within chunks.front()
  bool mid_pause = false; // the last read timed out at a burst boundary
  std::string output;
  int cols = 80, rows = 25, start_col = 1, start_row = 1;
  std::string background_answer;  // OSC 11's answer ("rgb:ffff/ffff/ffff"); empty: none
  std::string answers;            // answers not yet read
  long slept_ms = 0;
  bool break_signal = false;
  bool resized = false;
  bool restored = false;
};

// Sets the console up on `io` (program colour table as given) for one test.
void StartConsole(ScriptedIo& io, bool installer_codes = false);

// Runs `body` until it returns (gives -1) or ends the program (gives the exit status).
int RunUntilEnd(const std::function<void()>& body);

// The model's row as bytes, trailing blanks trimmed.
std::string ModelRow(int row);
// The model cell's foreground colour and blink.
int ModelColour(int col, int row);
bool ModelBlink(int col, int row);
// The whole model screen, rows joined by newlines, trimmed.
std::string ModelText();

// A fresh directory that the test runs in; removed afterwards.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  std::string path;
  std::string old_cwd;
};

void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);

// Runs `body` in a child process as the unprivileged user "nobody" (the tests run as
// root, where a read-only file can still be written) and returns its exit status.
int RunAsUnprivileged(const std::function<int()>& body);

// A copy of the program that the unprivileged user can run wherever the build tree
// lies (a checkout under a private home directory is not reachable for "nobody").
std::string ProgramCopyForUnprivileged(const std::string& program);
