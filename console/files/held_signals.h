// Signals held while a file changes, so that none ends the program half way.
#pragma once

#include <signal.h>

#include <string>
#include <vector>

// Every signal that can wait waits (all but the faults of the program itself), and a
// write past the file-size limit fails with EFBIG instead of ending the program.
struct HeldSignals {
  sigset_t mask;  // as it was
  struct sigaction file_size_action;
};
HeldSignals HoldSignals();
void LetSignalsIn(const HeldSignals& held);

// The signals that came while they were held and would end the program once let in,
// taken so that they do not: a program whose change is made ends on its own, with a
// status that says the change is made. Gives their names ("SIGTERM").
std::vector<std::string> TakeSignalsThatWouldEnd();
