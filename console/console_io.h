// What the console services need from the outside world: the terminal's bytes in and
// out, its size, the clock, and the signals that end a program. The real programs use
// the POSIX terminal; tests use a scripted one. Bytes only: what they mean (keys, the
// terminal's answers, Ctrl-Break) is the key decoder's business.
#pragma once

#include <string_view>

constexpr int kReadTimedOut = 0;
constexpr int kReadInterrupted = -2;  // a signal arrived: look at the flags
constexpr int kReadEnded = -1;        // end of input or the terminal is gone

struct ConsoleIo {
  virtual ~ConsoleIo() = default;
  // Waits up to timeout_ms (-1: no limit) for input; returns the byte count or one of the kRead values.
  virtual int Read(unsigned char* buffer, int size, int timeout_ms) = 0;
  // What has come in meanwhile, without waiting (looked at during writes, for a
  // Ctrl-\ typed ahead): a byte count, 0, or kReadEnded. A scripted terminal types each
  // burst when it is read, so by default nothing has come.
  virtual int ReadAhead(unsigned char* buffer, int size) {
    (void)buffer;
    (void)size;
    return 0;
  }
  // True where the console's questions may be answered (a real terminal, or a script
  // that answers them); elsewhere they are not asked.
  virtual bool MayAnswer() { return false; }
  virtual void Write(std::string_view bytes) = 0;
  // Waits ms, or less when the window is resized or the program continued meanwhile
  // (TakeResize then tells).
  virtual void Sleep(int ms) = 0;
  virtual void WindowSize(int& cols, int& rows) = 0;
  virtual bool BreakSignalled() = 0;                   // SIGINT, SIGTERM or SIGHUP arrived
  virtual bool TakeResize() = 0;                       // resized or continued: draw the screen again
  virtual void DiscardInput() = 0;                     // drops keys typed ahead
  virtual void Restore() = 0;                          // the terminal as it was found
};
