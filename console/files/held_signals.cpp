// Signals held while a file changes: every one that can wait, and SIGXFSZ ignored so
// that a write past the file-size limit fails as a full disk does.

#include "console/files/held_signals.h"

#include <initializer_list>

HeldSignals HoldSignals() {
  HeldSignals held;
  sigset_t all;
  sigfillset(&all);
  // A fault of the program itself cannot wait; SIGXFSZ is ignored instead.
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT, SIGXFSZ}) sigdelset(&all, s);
  sigprocmask(SIG_BLOCK, &all, &held.mask);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &held.file_size_action);
  return held;
}

void LetSignalsIn(const HeldSignals& held) {
  sigaction(SIGXFSZ, &held.file_size_action, nullptr);
  sigprocmask(SIG_SETMASK, &held.mask, nullptr);
}

namespace {

// Signals whose default is not to end the program: stops, and those ignored.
bool EndsByDefault(int s) {
  for (int kept : {SIGCHLD, SIGCONT, SIGURG, SIGWINCH, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU})
    if (s == kept) return false;
  return true;
}

std::string SignalName(int s) {
  switch (s) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGPIPE:
      return "SIGPIPE";
    case SIGUSR1:
      return "SIGUSR1";
    case SIGUSR2:
      return "SIGUSR2";
    case SIGALRM:
      return "SIGALRM";
    default:
      return "signal " + std::to_string(s);
  }
}

}  // namespace

std::vector<std::string> TakeSignalsThatWouldEnd() {
  std::vector<std::string> taken;
  sigset_t pending;
  if (sigpending(&pending) != 0) return taken;
  for (int s = 1; s < NSIG; ++s) {
    if (sigismember(&pending, s) != 1 || !EndsByDefault(s)) continue;
    struct sigaction action;
    if (sigaction(s, nullptr, &action) != 0 || action.sa_handler != SIG_DFL) continue;
    // Ignoring a pending signal discards it, on every POSIX system and without a wait
    // (macOS has no sigtimedwait); the default comes back at once, still held.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(s, &ignore, nullptr) != 0) continue;
    sigaction(s, &action, nullptr);
    taken.push_back(SignalName(s));
  }
  return taken;
}
