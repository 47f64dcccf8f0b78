// The console's link to a POSIX terminal.

#include "console/terminal/terminal_io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/terminal/system_calls.h"

namespace {

// ---- State shared with the signal handlers -------------------------------------------

int g_tty = -1;  // the descriptor whose termios we changed, or -1
struct termios g_saved;
struct termios g_raw;  // the program's own settings, taken again after a stop
volatile sig_atomic_t g_break_signal = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_restored = 1;
int g_wake_pipe[2] = {-1, -1};
char g_program[64] = "";  // for messages, also from the signal handlers
// Bytes typed before raw mode was taken, waiting then: canonical mode has seen them.
int g_cooked_bytes = 0;
// The modes the console set, and the bytes that take them again and give them back;
// changed only with the signals held, so a handler never sees half of them.
struct KeptModes {
  char enter[64];
  char leave[64];
  size_t enter_size, leave_size;
};
KeptModes g_modes = {};

// ---- Messages and the terminal's settings ---------------------------------------------

// "<program>: <what>" on standard error, from anywhere: only async-signal-safe calls.
void SayFailure(const char* what) {
  char line[160];
  size_t n = 0;
  for (const char* part : {static_cast<const char*>(g_program), ": ", what, "\r\n"})
    for (const char* p = part; *p && n < sizeof line; ++p) line[n++] = *p;
  (void)!::write(STDERR_FILENO, line, n);
}

// Before anything is drawn: the message with the system's reason, and exit status 1.
[[noreturn]] void FailSetUp(const char* what) {
  std::fprintf(stderr, "%s: %s: %s\n", g_program, what, std::strerror(errno));
  std::exit(1);
}

bool SetTermios(const struct termios& settings) {
  while (::tcsetattr(g_tty, TCSADRAIN, &settings) != 0)
    if (errno != EINTR) return false;
  return true;
}

// The console's modes given back, attributes back to normal and the cursor shown:
// what the terminal gets before the shell has it again.
void WriteResetSequence() {
  static const char kReset[] = "\x1b[0m\x1b[?25h";
  if (!::isatty(STDOUT_FILENO)) return;
  if (g_modes.leave_size > 0) (void)!::write(STDOUT_FILENO, g_modes.leave, g_modes.leave_size);
  (void)!::write(STDOUT_FILENO, kReset, sizeof kReset - 1);
}

// After a stop: the console's modes as they were before it.
void WriteModesAgain() {
  if (g_modes.enter_size > 0 && ::isatty(STDOUT_FILENO))
    (void)!::write(STDOUT_FILENO, g_modes.enter, g_modes.enter_size);
}

// The reset sequence, then termios exactly as found. Also runs from the fatal-signal handler.
void RestoreTerminal() {
  if (g_restored) return;
  g_restored = 1;
  int saved = errno;
  WriteResetSequence();
  if (g_tty >= 0 && !SetTermios(g_saved)) SayFailure("cannot restore the terminal's settings");
  errno = saved;
}

// ---- Signals -----------------------------------------------------------------------

void WakeReader() {
  int saved = errno;
  char byte = 1;
  (void)!::write(g_wake_pipe[1], &byte, 1);
  errno = saved;
}

void DrainWakePipe() {
  char drain[64];
  while (::read(g_wake_pipe[0], drain, sizeof drain) > 0) {}
}

void OnBreakSignal(int) {
  g_break_signal = 1;
  WakeReader();
}

void OnResize(int) {
  g_resized = 1;
  WakeReader();
}

void Catch(int sig, void (*handler)(int)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a blocking read returns to look at the flags
  ::sigaction(sig, &sa, nullptr);
}

// A stop from outside (Ctrl-Z is a key in raw mode, so only a sent SIGTSTP) hands
// the terminal back as found while the program is stopped; on continuing, raw mode
// returns and the whole screen is drawn again, as the shell will have written on it.
void OnStop(int) {
  int saved = errno;
  bool ours = !g_restored && g_tty >= 0;
  if (ours) {
    WriteResetSequence();
    if (!SetTermios(g_saved)) SayFailure("cannot restore the terminal's settings");
  }
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);  // stopped here until SIGCONT
  Catch(SIGTSTP, OnStop);
  if (ours && !SetTermios(g_raw)) SayFailure("cannot take the terminal back after the stop");
  if (ours) WriteModesAgain();
  g_resized = 1;
  WakeReader();
  errno = saved;
}

void OnFatalSignal(int sig) {
  RestoreTerminal();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void CatchSignals() {
  Catch(SIGINT, OnBreakSignal);
  Catch(SIGTERM, OnBreakSignal);
  Catch(SIGHUP, OnBreakSignal);
  Catch(SIGQUIT, OnBreakSignal);
  Catch(SIGWINCH, OnResize);
  Catch(SIGTSTP, OnStop);
  ::signal(SIGPIPE, SIG_IGN);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) Catch(sig, OnFatalSignal);
}

// ---- Raw mode ---------------------------------------------------------------------

void EnterRawMode() {
  g_tty = ::isatty(STDIN_FILENO) ? STDIN_FILENO : ::isatty(STDOUT_FILENO) ? STDOUT_FILENO : -1;
  if (g_tty < 0) return;
  if (::tcgetattr(g_tty, &g_saved) != 0) FailSetUp("cannot read the terminal's settings");
  struct termios raw = g_saved;
  // Every key reaches the program: no signals from Ctrl-C or Ctrl-\, no flow control
  // on Ctrl-S, no CR to LF; output bytes go out unchanged.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_raw = raw;
  if (!SetTermios(raw)) FailSetUp("cannot put the terminal into raw mode");
  g_restored = 0;
  if (::ioctl(g_tty, FIONREAD, &g_cooked_bytes) != 0) g_cooked_bytes = 0;
}

// ---- The ConsoleIo ----------------------------------------------------------------

long long NowMs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A clock read without a system call, for the look at the terminal during writes.
long long CoarseNowMs() {
  struct timespec ts;
  ::clock_gettime(kCoarseMonotonicClock, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

class TerminalIo : public ConsoleIo {
 public:
  int Read(unsigned char* buffer, int size, int timeout_ms) override {
    if (int n = TakeHeld(buffer, size)) return n;
    return ReadTerminal(buffer, size, timeout_ms);
  }

  // Looks at what the terminal holds without waiting, at most every few milliseconds
  // (a screen is drawn with many writes; one look is enough for all of them); what a
  // sleep took in comes at once.
  int ReadAhead(unsigned char* buffer, int size) override {
    if (int n = TakeHeld(buffer, size)) return n;
    long long now = CoarseNowMs();
    if (now - last_look_ms_ < kLookIntervalMs) return 0;
    last_look_ms_ = now;
    int n = ReadTerminal(buffer, size, 0);
    return n == kReadEnded ? kReadEnded : std::max(n, 0);
  }

  bool MayAnswer() override { return true; }

  int BytesTypedBeforeStart() override { return g_cooked_bytes; }

  void Write(std::string_view bytes) override {
    size_t done = 0;
    while (done < bytes.size() && !output_gone_) {
      ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        struct pollfd p = {STDOUT_FILENO, POLLOUT, 0};
        ::poll(&p, 1, 100);
      } else {
        output_gone_ = true;  // the terminal went away: nothing more to show
      }
    }
  }

  // Sleeps on the signal pipe and the terminal: a resize ends the wait early, and so
  // does input, which is held for the next look (the terminal's late answers count at
  // once; keys stay queued for the next read).
  bool Sleep(int ms) override {
    long long end = NowMs() + ms;
    for (long long left = ms; left > 0 && !g_resized; left = end - NowMs()) {
      struct pollfd fds[2] = {{g_wake_pipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
      const nfds_t watched = input_ended_ || !held_.empty() ? 1 : 2;
      if (::poll(fds, watched, static_cast<int>(left)) <= 0) continue;
      if (fds[0].revents & POLLIN) DrainWakePipe();
      if (watched == 2 && fds[1].revents) {
        HoldInput();
        if (!held_.empty()) return true;
      }
    }
    return g_resized != 0;
  }

  void WindowSize(int& cols, int& rows) override {
    struct winsize ws;
    int fd = g_tty >= 0 ? g_tty : STDOUT_FILENO;
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      cols = ws.ws_col;
      rows = ws.ws_row;
    } else {
      cols = 80;
      rows = 25;
    }
  }

  bool BreakSignalled() override { return g_break_signal != 0; }

  bool TakeResize() override {
    if (!g_resized) return false;
    g_resized = 0;
    return true;
  }

  void DiscardInput() override {
    if (g_tty >= 0) ::tcflush(g_tty, TCIFLUSH);
  }

  void Restore() override { RestoreTerminal(); }

  void KeepModes(std::string_view enter, std::string_view leave) override {
    KeptModes modes = {};
    modes.enter_size = std::min(enter.size(), sizeof modes.enter);
    modes.leave_size = std::min(leave.size(), sizeof modes.leave);
    std::memcpy(modes.enter, enter.data(), modes.enter_size);
    std::memcpy(modes.leave, leave.data(), modes.leave_size);
    sigset_t all, was;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &was);
    g_modes = modes;
    ::sigprocmask(SIG_SETMASK, &was, nullptr);
  }

 private:
  static constexpr long long kLookIntervalMs = 5;

  int ReadTerminal(unsigned char* buffer, int size, int timeout_ms) {
    for (;;) {
      if (g_break_signal) return kReadInterrupted;
      struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
      int ready = ::poll(fds, 2, timeout_ms);
      if (ready < 0 && errno == EINTR) return kReadInterrupted;
      if (ready < 0) return kReadEnded;
      if (ready == 0) return kReadTimedOut;
      if (fds[1].revents & POLLIN) {
        DrainWakePipe();
        return kReadInterrupted;
      }
      ssize_t n = ::read(STDIN_FILENO, buffer, static_cast<size_t>(size));
      if (n > 0) return static_cast<int>(n);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return kReadEnded;  // end of input, or the terminal hung up
    }
  }

  // The bytes that came in during a sleep, for the next read or look.
  void HoldInput() {
    unsigned char bytes[256];
    ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n > 0) held_.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) input_ended_ = true;
  }

  int TakeHeld(unsigned char* buffer, int size) {
    if (held_.empty()) return 0;
    const size_t n = std::min(held_.size(), static_cast<size_t>(size));
    std::memcpy(buffer, held_.data(), n);
    held_.erase(0, n);
    return static_cast<int>(n);
  }

  bool output_gone_ = false;
  long long last_look_ms_ = 0;
  std::string held_;
  bool input_ended_ = false;  // the terminal said so during a sleep: the next read says so again
};

}  // namespace

ConsoleIo& OpenTerminalIo(const char* program) {
  static TerminalIo io;
  static bool opened = false;
  if (opened) return io;
  opened = true;
  std::snprintf(g_program, sizeof g_program, "%s", program);
  if (!OpenNonBlockingPipe(g_wake_pipe)) FailSetUp("cannot create the pipe for signals");
  CatchSignals();
  EnterRawMode();
  std::atexit(RestoreTerminal);
  return io;
}
