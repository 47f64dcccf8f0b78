// What the hardening tests share: a real program run in a pseudo-terminal, as root or
// as the unprivileged user, with or without a file size limit; its exit status, its
// process id for signals, the terminal settings it leaves, the check of everything it
// sent, and snapshots of the files a run may touch.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "pty_terminal.h"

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

  // Starts `program` (a path) in `cwd`.
  void Start(const std::string& program, const std::string& cwd);
  pid_t ProgramPid() const;
  // Waits for `text`, then types `keys`.
  bool Answer(const std::string& text, const std::string& keys);

  // What ExitStatus gives when the program is still running after ten seconds.
  static constexpr int kStillRunning = PtyTerminal::kStillRunning;
  // The program's exit status, or 128 + the signal that ended it.
  int ExitStatus();
  // True when the terminal settings after the run are the ones found before it.
  bool SettingsRestored() const;
  // Empty when everything the program sent is glyphs and the renderer's sequences.
  std::string ForeignBytes();

  Options options;
  PtyTerminal term;
};

// The row of the screen that starts with `prefix`, or 0.
int RowStartingWith(const PtyTerminal& term, const std::string& prefix);

// "Runtime error NNN at SSSS:OOOO." with the number as three digits.
bool ShowsReport(const PtyTerminal& term, int number);

// Every entry under `root` (relative path -> kind, mode and a regular file's content or
// a link's target).
using Tree = std::map<std::string, std::string>;
Tree Snapshot(const std::string& root);
