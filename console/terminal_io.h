// The console on a POSIX terminal: raw mode with termios, the size from TIOCGWINSZ,
// the start-up cursor position from the terminal's own report, and signals turned into
// flags that wake the blocking read.
#pragma once

#include "console/console_io.h"

// The one terminal of the process. Takes raw mode at once; Restore (also run at exit
// and on fatal signals) puts termios back exactly as found.
ConsoleIo& OpenTerminalIo();
