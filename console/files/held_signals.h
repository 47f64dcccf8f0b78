// Signals held while a file changes, so that none ends the program half way.
#pragma once

#include <signal.h>

// Every signal that can wait waits (all but the faults of the program itself), and a
// write past the file-size limit fails with EFBIG instead of ending the program.
struct HeldSignals {
  sigset_t mask;                  // as it was
  struct sigaction file_size_action;
};
HeldSignals HoldSignals();
void LetSignalsIn(const HeldSignals& held);
