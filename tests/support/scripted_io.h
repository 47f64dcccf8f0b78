// A terminal for in-process tests and benchmarks: keys come from a script, output is
// collected, waits are only counted, and a program's end comes back as a status.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "console/console_services.h"
#include "console/files/file_services.h"
#include "console/run_time_error.h"
#include "console/screen/screen_model.h"
#include "console/terminal/console_io.h"
#include "tests/support/child_process.h"

struct ScriptedIo : ConsoleIo {
  // Each Type() is one burst of bytes; between bursts the typist pauses, so a read that
  // is allowed to time out (a lone Esc waiting for more) does.
  // When the script has run out the typist has simply stopped, and the program ends
  // where it waits (RunUntilEnd gives kWaitingForInput); with hangs_up set the
  // terminal is gone instead, and the program sees the end of its input.
  void Type(std::string_view bytes) { chunks.emplace_back(bytes); }

  int Read(unsigned char* buffer, int size, int timeout_ms) override;
  // The answers: typed bursts come with Read. Inline for the common case of none, as
  // the console looks here after every write (the colour writer's benchmark counts it).
  int ReadAhead(unsigned char* buffer, int size) override { return answers.empty() ? 0 : TakeAnswers(buffer, size); }
  int TakeAnswers(unsigned char* buffer, int size);
  // The console's questions to the terminal are answered (the cursor at start_col,
  // start_row; the background as background_answer says) and kept out of `output`.
  void Write(std::string_view bytes) override;
  bool MayAnswer() override { return true; }
  bool Sleep(int ms) override {
    slept_ms += ms;
    return false;
  }
  void WindowSize(int& c, int& r) override {
    c = cols;
    r = rows;
  }
  bool BreakSignalled() override { return break_signal; }
  bool TakeResize() override {
    bool r = resized;
    resized = false;
    return r;
  }
  void DiscardInput() override { chunks.clear(); }
  void Restore() override { restored = true; }
  // Kept, and marked when the terminal was not restored yet.
  void SayAfterRestoring(const std::string& line) override {
    said_after_the_end.push_back(restored ? line : "(before the restore) " + line);
  }
  // The program's end comes back to RunUntilEnd as its status (it throws).
  [[noreturn]] void Exit(int status) override;

  std::vector<std::string> chunks;
  size_t chunk_pos = 0;    // within chunks.front()
  bool mid_pause = false;  // the last read timed out at a burst boundary
  std::string output;
  bool keep_output = true;  // benchmarks throw the output away
  bool hangs_up = false;
  std::vector<std::chrono::steady_clock::time_point> read_at;  // the moment each read was called
  int cols = 80, rows = 25, start_col = 1, start_row = 1;
  std::string background_answer;  // OSC 11's answer ("rgb:ffff/ffff/ffff"); empty: none
  std::string answers;            // answers not yet read
  long slept_ms = 0;
  bool break_signal = false;
  bool resized = false;
  bool restored = false;
  std::vector<std::string> said_after_the_end;
};

// Sets the console up on `io` (program colour table as given) for one test.
void StartConsole(ScriptedIo& io, bool installer_codes = false);

// What RunUntilEnd gives besides an exit status (0 to 255).
constexpr int kReturned = -1;         // the body returned
constexpr int kWaitingForInput = -2;  // the script ran out while the program waited for a key

// Runs `body` until it returns, ends the program (the exit status) or waits for a key
// the script does not hold. A program left waiting ends as at a lost terminal (its
// screen shows "^C"), but the status tells the two apart. The console must be set up
// on a ScriptedIo (StartConsole), whose Exit brings the end back here.
int RunUntilEnd(const std::function<void()>& body);

// Marks the end of a script; a scripted terminal of a test's own calls it where its
// keys run out, and returns kReadEnded.
int ScriptRanOut();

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
