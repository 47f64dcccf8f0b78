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

