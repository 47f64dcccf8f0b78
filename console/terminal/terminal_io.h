// The console on a POSIX terminal: raw mode with termios, the size from TIOCGWINSZ,
// and signals turned into flags that wake the blocking read. It only moves bytes: the
// terminal's answers to the console's questions come in with the keys.
#pragma once

#include "console/terminal/console_io.h"

// The one terminal of the process. Takes raw mode at once; Restore (also run at exit
// and on fatal signals) puts termios back exactly as found. A terminal that cannot be
// set up ends the program with "<program>: <what failed>: <why>" and exit status 1.
ConsoleIo& OpenTerminalIo(const char* program);
