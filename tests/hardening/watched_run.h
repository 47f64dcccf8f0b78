// What the hardening tests share: a real program run in a pseudo-terminal under a
// shell that notes the terminal settings before and after and the exit status, its
// process id for signals, the check of everything it sent, and snapshots of the
// files a run may touch.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "pty_terminal.h"

// The shell records into a folder of its own, so the program's folder holds only
// the files under test.
struct WatchedRun {
  enum class User { kRoot, kNobody };
  struct Options {
    User user = User::kRoot;
    long file_size_limit = -1;  // bytes; a write beyond it is refused as by a full disk
    int cols = 80;
    int rows = 25;
  };

  explicit WatchedRun(const Options& options);
  WatchedRun() : WatchedRun(Options{}) {}
  ~WatchedRun();

  // Starts `program` (a path) in `cwd`.
  void Start(const std::string& program, const std::string& cwd);
  // The program itself, the shell's child; 0 if it cannot be found in time.
  pid_t ProgramPid();
  // Waits for `text`, then types `keys`.
  bool Answer(const std::string& text, const std::string& keys);

  // What ExitStatus gives besides a status: the program is still running after ten
  // seconds, or the shell ended without noting a status.
  static constexpr int kStillRunning = PtyTerminal::kStillRunning;
  static constexpr int kNoStatus = -3;
  // The program's exit status as the shell saw it, once the shell has ended.
  int ExitStatus();
  // True when the terminal settings after the run are the ones found before it.
  bool SettingsRestored();
  // Empty when everything the program sent is glyphs and the renderer's sequences.
  std::string ForeignBytes();

  Options options;
  PtyTerminal term;
  std::string record_dir;
};

// The row of the screen that starts with `prefix`, or 0.
int RowStartingWith(const PtyTerminal& term, const std::string& prefix);

// "Runtime error NNN at SSSS:OOOO." with the number as three digits.
bool ShowsReport(const PtyTerminal& term, int number);

// Every entry under `root` (relative path -> kind, mode and content or link target).
using Tree = std::map<std::string, std::string>;
Tree Snapshot(const std::string& root);
