// What the console services need from the outside world: the terminal's bytes in and
// out, its size, the clock, the signals that end a program, and the end itself. The
// programs use the POSIX terminal (terminal_io.h); any other ConsoleIo can stand in
// for it. Bytes only: what they mean (keys, the terminal's answers, Ctrl-Break) is the
// key decoder's business.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

constexpr int kReadTimedOut = 0;
constexpr int kReadInterrupted = -2;  // a signal arrived: look at the flags
constexpr int kReadEnded = -1;        // end of input or the terminal is gone

struct ConsoleIo {
  virtual ~ConsoleIo() = default;
  // Waits up to timeout_ms (-1: no limit) for input; returns the byte count or one of the kRead values.
  virtual int Read(unsigned char* buffer, int size, int timeout_ms) = 0;
  // What has come in meanwhile, without waiting (looked at during writes, for a
  // Ctrl-\ typed ahead): a byte count, 0, or kReadEnded. By default nothing has come.
  virtual int ReadAhead(unsigned char* buffer, int size) {
    (void)buffer;
    (void)size;
    return 0;
  }
  // True where the console's questions may be answered; elsewhere they are not asked.
  virtual bool MayAnswer() { return false; }
  // How many of the bytes waiting at set-up were typed before the program took the
  // terminal, in its canonical mode: their Enter came as a line feed.
  virtual int BytesTypedBeforeStart() { return 0; }
  virtual void Write(std::string_view bytes) = 0;
  // Waits ms, or less when the window is resized or the program continued meanwhile
  // (TakeResize then tells) or when input came in (ReadAhead then gives it). True when
  // the wait was cut short so.
  virtual bool Sleep(int ms) = 0;
  virtual void WindowSize(int& cols, int& rows) = 0;
  virtual bool BreakSignalled() = 0;  // SIGINT, SIGTERM or SIGHUP arrived
  virtual bool TakeResize() = 0;      // resized or continued: draw the screen again
  virtual void DiscardInput() = 0;    // drops keys typed ahead
  virtual void Restore() = 0;         // the terminal as it was found
  // The modes the console has set on the terminal (a cursor colour, a keyboard
  // protocol), each way of setting them again and of giving the terminal back as
  // found: `leave` goes out at every end, also from a signal, and at a stop, `enter`
  // again on continuing. The console sends the changes themselves.
  virtual void KeepModes(std::string_view enter, std::string_view leave) {
    (void)enter;
    (void)leave;
  }
  // A line for the user once the terminal is restored, below the last screen.
  virtual void SayAfterRestoring(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }
  // Ends the program with the status, once the terminal is restored.
  [[noreturn]] virtual void Exit(int status) { std::exit(status); }
};
