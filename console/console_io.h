// What the console services need from the outside world: the terminal's bytes in and
// out, its size and cursor, the clock, and the signals that end a program. The real
// programs use the POSIX terminal; tests use a scripted one.
#pragma once

#include <string_view>

constexpr int kReadTimedOut = 0;
constexpr int kReadInterrupted = -2;  // a signal arrived: look at the flags
constexpr int kReadEnded = -1;        // end of input or the terminal is gone

struct ConsoleIo {
  virtual ~ConsoleIo() = default;
  // Waits up to timeout_ms (-1: no limit) for input; returns the byte count or one of the kRead values.
  virtual int Read(unsigned char* buffer, int size, int timeout_ms) = 0;
  virtual void Write(std::string_view bytes) = 0;
  virtual void Sleep(int ms) = 0;
  virtual void WindowSize(int& cols, int& rows) = 0;
  virtual void CursorPosition(int& col, int& row) = 0;  // where the program starts
  virtual bool BreakSignalled() = 0;                   // SIGINT, SIGTERM or SIGHUP arrived
  virtual bool BreakKeyWaiting() = 0;                  // Ctrl-\ typed and not yet read, or input ended
  virtual bool TakeResize() = 0;                       // resized or continued: draw the screen again
  virtual void DiscardInput() = 0;                     // drops keys typed ahead
  virtual void Restore() = 0;                          // the terminal as it was found
};
