// The console's link to a POSIX terminal.

#include "console/terminal_io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// ---- State shared with the signal handlers -------------------------------------------

int g_tty = -1;  // the descriptor whose termios we changed, or -1
struct termios g_saved;
struct termios g_raw;  // the program's own settings, taken again after a stop
volatile sig_atomic_t g_break_signal = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_restored = 1;
int g_wake_pipe[2] = {-1, -1};

// Attributes back to normal and the cursor shown, then termios exactly as found.
// Only async-signal-safe calls: it also runs from the fatal-signal handler.
void RestoreTerminal() {
  if (g_restored) return;
  g_restored = 1;
  static const char kReset[] = "\x1b[0m\x1b[?25h";
  if (::isatty(STDOUT_FILENO)) (void)!::write(STDOUT_FILENO, kReset, sizeof kReset - 1);
  if (g_tty >= 0) ::tcsetattr(g_tty, TCSADRAIN, &g_saved);
}

void WakeReader() {
  int saved = errno;
  char byte = 1;
  (void)!::write(g_wake_pipe[1], &byte, 1);
  errno = saved;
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
    static const char kReset[] = "\x1b[0m\x1b[?25h";
    if (::isatty(STDOUT_FILENO)) (void)!::write(STDOUT_FILENO, kReset, sizeof kReset - 1);
    ::tcsetattr(g_tty, TCSADRAIN, &g_saved);
  }
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);  // stopped here until SIGCONT
  Catch(SIGTSTP, OnStop);
  if (ours) ::tcsetattr(g_tty, TCSADRAIN, &g_raw);
  g_resized = 1;
  WakeReader();
  errno = saved;
}

void OnFatalSignal(int sig) {
  RestoreTerminal();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}


// ---- Raw mode ---------------------------------------------------------------------

void EnterRawMode() {
  g_tty = ::isatty(STDIN_FILENO) ? STDIN_FILENO : ::isatty(STDOUT_FILENO) ? STDOUT_FILENO : -1;
  if (g_tty < 0 || ::tcgetattr(g_tty, &g_saved) != 0) {
    g_tty = -1;
    return;
  }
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
  g_restored = 0;
  ::tcsetattr(g_tty, TCSADRAIN, &raw);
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
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

class TerminalIo : public ConsoleIo {
 public:
  int Read(unsigned char* buffer, int size, int timeout_ms) override {
    if (!stash_.empty()) {
      int n = static_cast<int>(std::min<size_t>(stash_.size(), static_cast<size_t>(size)));
      std::memcpy(buffer, stash_.data(), static_cast<size_t>(n));
      stash_.erase(0, static_cast<size_t>(n));
      return n;
    }
    return ReadTerminal(buffer, size, timeout_ms);
  }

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

  void Sleep(int ms) override {
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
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

  // Asks the terminal where its cursor is; keys typed meanwhile are kept for later.
  void CursorPosition(int& col, int& row) override {
    col = 1;
    row = 1;
    if (g_tty != STDIN_FILENO || !::isatty(STDOUT_FILENO)) return;
    Write("\x1b[6n");
    std::string got;
    long long deadline = NowMs() + kCursorReportWaitMs;
    for (;;) {
      if (FindCursorReport(got, col, row)) break;
      long long left = deadline - NowMs();
      if (left <= 0) break;
      unsigned char buffer[64];
      int n = ReadTerminal(buffer, sizeof buffer, static_cast<int>(left));
      if (n == kReadEnded) break;
      if (n > 0) got.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
    }
    stash_ += got;
  }

  bool BreakSignalled() override { return g_break_signal != 0; }

  // Looks at what the terminal holds without waiting, at most every few milliseconds
  // (a screen is drawn with many writes; one look is enough for all of them). What it
  // reads is kept for the next key read.
  bool BreakKeyWaiting() override {
    long long now = CoarseNowMs();
    if (now - last_look_ms_ >= kLookIntervalMs) {
      last_look_ms_ = now;
      unsigned char buffer[256];
      int n = ReadTerminal(buffer, sizeof buffer, 0);
      if (n > 0) stash_.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
      if (n == kReadEnded) input_ended_ = true;
    }
    return input_ended_ || stash_.find('\x1c') != std::string::npos;
  }

  bool TakeResize() override {
    if (!g_resized) return false;
    g_resized = 0;
    return true;
  }

  void DiscardInput() override {
    stash_.clear();
    if (g_tty >= 0) ::tcflush(g_tty, TCIFLUSH);
  }

  void Restore() override { RestoreTerminal(); }

 private:
  static constexpr int kCursorReportWaitMs = 200;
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
        char drain[64];
        while (::read(g_wake_pipe[0], drain, sizeof drain) > 0) {
        }
        return kReadInterrupted;
      }
      ssize_t n = ::read(STDIN_FILENO, buffer, static_cast<size_t>(size));
      if (n > 0) return static_cast<int>(n);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return kReadEnded;  // end of input, or the terminal hung up
    }
  }

  // Takes "ESC [ row ; col R" out of what was read.
  static bool FindCursorReport(std::string& got, int& col, int& row) {
    for (size_t at = got.find("\x1b["); at != std::string::npos; at = got.find("\x1b[", at + 1)) {
      size_t i = at + 2;
      int r = 0, c = 0;
      size_t digits = i;
      while (i < got.size() && got[i] >= '0' && got[i] <= '9' && i - digits < 5) r = r * 10 + (got[i++] - '0');
      if (i == digits || i >= got.size() || got[i] != ';') continue;
      digits = ++i;
      while (i < got.size() && got[i] >= '0' && got[i] <= '9' && i - digits < 5) c = c * 10 + (got[i++] - '0');
      if (i == digits || i >= got.size() || got[i] != 'R') continue;
      row = r > 0 ? r : 1;
      col = c > 0 ? c : 1;
      got.erase(at, i + 1 - at);
      return true;
    }
    return false;
  }

  std::string stash_;
  bool output_gone_ = false;
  bool input_ended_ = false;
  long long last_look_ms_ = 0;
};

}  // namespace

ConsoleIo& OpenTerminalIo() {
  static TerminalIo io;
  static bool opened = false;
  if (opened) return io;
  opened = true;
  if (::pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) std::abort();
  Catch(SIGINT, OnBreakSignal);
  Catch(SIGTERM, OnBreakSignal);
  Catch(SIGHUP, OnBreakSignal);
  Catch(SIGQUIT, OnBreakSignal);
  Catch(SIGWINCH, OnResize);
  Catch(SIGTSTP, OnStop);
  ::signal(SIGPIPE, SIG_IGN);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) Catch(sig, OnFatalSignal);
  EnterRawMode();
  std::atexit(RestoreTerminal);
  return io;
}
