#include "pty_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Bound on how long Send keeps trying when the program does not read.
constexpr int kSendTimeoutMs = 5000;
// After the child is reaped, how long to wait for the pty to report the end
// of output; only a grandchild still holding the pty makes this run out.
constexpr int kDrainTimeoutMs = 250;
// Poll slice, so waits notice a reaped child without output.
constexpr int kSliceMs = 20;

// The second half of a double-width character.
constexpr uint32_t kWideTail = static_cast<uint32_t>(-1);

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

Clock::time_point After(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }


std::u32string Glyph(const VTermScreenCell& cell) {
  std::u32string glyph;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL; ++i) {
    if (cell.chars[i] == 0 || cell.chars[i] == kWideTail) break;
    glyph += static_cast<char32_t>(cell.chars[i]);
  }
  return glyph;
}

int ColourIndex(const VTermColor& colour, bool is_default) {
  if (is_default) return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;
}

// One line of cells as text: blank cells become spaces and the tail of a
// double-width character adds nothing, as it shows nothing of its own.
std::string CellsText(const VTermScreenCell* cells, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (cells[i].chars[0] == kWideTail) continue;
    std::u32string glyph = Glyph(cells[i]);
    if (glyph.empty()) text += ' ';
    for (char32_t c : glyph) AppendUtf8(text, c);
  }
  return text;
}

std::string TrimRight(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// "K=V" replaces any existing "K=..." entry, or is appended.
void SetVar(std::vector<std::string>& vars, const std::string& entry) {
  std::string key = entry.substr(0, entry.find('=') + 1);
  for (auto& var : vars) {
    if (var.compare(0, key.size(), key) == 0) {
      var = entry;
      return;
    }
  }
  vars.push_back(entry);
}

std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// In the forked child, before the exec: waits until the bytes typed before the start
// are in the terminal's input queue (in canonical mode a line counts once its end has
// been taken in), at most a few seconds.
void AwaitTypedInput(size_t count) {
  if (count == 0) return;
  for (int i = 0; i < 5000; ++i) {
    int queued = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &queued) == 0 && static_cast<size_t>(queued) >= count) return;
    struct timespec ms = {0, 1000000};
    nanosleep(&ms, nullptr);
  }
}

// Runs in the forked child: give the program a clean process state, then
// exec it. Only async-signal-safe calls from here on.
[[noreturn]] void ExecChild(const char* path, char** argv, char** envp, const char* cwd,
                            const std::string& cd_error, const std::string& exec_error, size_t typed_count) {
  AwaitTypedInput(typed_count);
  sigset_t all;
  sigemptyset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  close_range(3, ~0U, 0);
  if (chdir(cwd) != 0) {
    ssize_t ignored = write(2, cd_error.data(), cd_error.size());
    (void)ignored;
    _exit(127);
  }
  execve(path, argv, envp);
  ssize_t ignored = write(2, exec_error.data(), exec_error.size());
  (void)ignored;
  _exit(127);
}

// True when process `pid` sleeps in a read of descriptor 0 or in a poll that has no
// time-out, as /proc/PID/syscall shows ("NR ARG0 ARG1 ARG2 ..."; "running" otherwise).
bool SleepsInKeyRead(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  if (!(file >> number)) return false;
  unsigned long long arg[3] = {};
  for (auto& a : arg) file >> std::hex >> a;
  if (!file) return false;
  if (number == SYS_read) return arg[0] == 0;
#ifdef SYS_poll
  if (number == SYS_poll) return static_cast<int>(arg[2]) == -1;
#endif
  if (number == SYS_ppoll) return arg[2] == 0;  // no time-out given
  return false;
}

// The direct children of `pid`.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::string id = std::to_string(pid);
  std::ifstream file("/proc/" + id + "/task/" + id + "/children");
  std::vector<pid_t> children;
  for (long child; file >> child;) children.push_back(static_cast<pid_t>(child));
  return children;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// libvterm calls back into the terminal through these.
struct PtyTerminalCallbacks {
  static PtyTerminal& Self(void* user) { return *static_cast<PtyTerminal*>(user); }

  static int SetTermProp(VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) Self(user).cursor_visible_ = val->boolean;
    return 1;
  }

  static int Bell(void* user) {
    ++Self(user).bells_;
    return 1;
  }

  static int PushLine(int cols, const VTermScreenCell* cells, void* user) {
    Self(user).scrollback_.push_back(TrimRight(CellsText(cells, cols)));
    return 1;
  }

  // Replies the emulator makes to the program's queries (cursor position,
  // device attributes); before Start there is nobody to answer.
  static void Output(const char* bytes, size_t len, void* user) {
    PtyTerminal& term = Self(user);
    if (term.master_ < 0) return;
    term.pending_.append(bytes, len);
    term.FlushPending();
  }

  static constexpr VTermScreenCallbacks kScreen = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = SetTermProp,
      .bell = Bell,
      .resize = nullptr,
      .sb_pushline = PushLine,
      .sb_popline = nullptr,
  };
};

PtyTerminal::PtyTerminal(int cols, int rows) : cols_(cols), rows_(rows) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, PtyTerminalCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &PtyTerminalCallbacks::kScreen, this);
  vterm_screen_reset(screen_, 1);
}

PtyTerminal::~PtyTerminal() {
  if (pid_ > 0 && !reaped_) {
    // The child leads its own session, so this also takes down anything it
    // started.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    Reap(0);
  }
  if (master_ >= 0) close(master_);
  vterm_free(vt_);
}

void PtyTerminal::Preload(std::string_view bytes) { FeedEmulator(bytes.data(), bytes.size()); }

void PtyTerminal::Start(const std::vector<std::string>& argv, const std::string& cwd,
                        const std::vector<std::string>& env) {
  if (pid_ > 0) throw std::logic_error("PtyTerminal::Start called twice");
  if (argv.empty()) throw std::invalid_argument("PtyTerminal::Start needs a program");

  // Everything the child needs is built before the fork.
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) vars.emplace_back(*e);
  SetVar(vars, "TERM=xterm-256color");
  SetVar(vars, "LANG=C.UTF-8");
  SetVar(vars, "LC_ALL=");  // empty: LANG holds
  SetVar(vars, "LC_CTYPE=");
  SetVar(vars, "COLORFGBG=");  // empty: the background is the emulator's answer alone
  for (const auto& entry : env) SetVar(vars, entry);
  std::vector<std::string> args = argv;
  std::vector<char*> c_args = CStrings(args);
  std::vector<char*> c_vars = CStrings(vars);
  const std::string cd_error = "cannot enter " + cwd + "\r\n";
  const std::string exec_error = "cannot run " + argv[0] + "\r\n";

  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(cols_);
  size.ws_row = static_cast<unsigned short>(rows_);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "forkpty");
  if (pid == 0)
    ExecChild(c_args[0], c_args.data(), c_vars.data(), cwd.c_str(), cd_error, exec_error,
              typed_before_start_.size());

  master_ = master;
  pid_ = pid;
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (!typed_before_start_.empty()) Send(typed_before_start_);
}

void PtyTerminal::ReadHighBytesAs(const std::u32string& glyphs) {
  if (glyphs.size() != 128) throw std::invalid_argument("ReadHighBytesAs needs 128 glyphs");
  high_glyphs_ = glyphs;
}

void PtyTerminal::AnswerBackgroundWith(const std::string& colour) { background_answer_ = colour; }

int PtyTerminal::BackgroundQuestions() const { return background_questions_; }

void PtyTerminal::TypeBeforeStart(std::string_view bytes) { typed_before_start_ = bytes; }

void PtyTerminal::Send(std::string_view bytes) {
  if (master_ < 0) throw std::logic_error("PtyTerminal::Send before Start");
  pending_.append(bytes);
  auto deadline = After(kSendTimeoutMs);
  FlushPending();
  while (!pending_.empty() && !eof_ && Clock::now() < deadline) Pump(kSliceMs);
}

size_t PtyTerminal::Pump(int wait_ms) {
  if (OutputDone()) return 0;
  FlushPending();
  pollfd fd{master_, static_cast<short>(POLLIN | (pending_.empty() ? 0 : POLLOUT)), 0};
  int ready = poll(&fd, 1, wait_ms);
  if (ready <= 0) return 0;
  if (fd.revents & POLLOUT) FlushPending();
  if (fd.revents & (POLLIN | POLLHUP | POLLERR)) return ReadAvailable();
  return 0;
}

size_t PtyTerminal::ReadAvailable() {
  size_t total = 0;
  char buf[65536];
  while (!eof_) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      Feed(buf, static_cast<size_t>(n));
      total += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      // Linux reports EIO once the slave side is closed by everyone.
      eof_ = true;
    }
  }
  return total;
}

void PtyTerminal::Feed(const char* bytes, size_t len) {
  raw_.append(bytes, len);
  // The background question is answered before the emulator sees the cursor
  // question that follows it, as a terminal answers in order.
  static const std::string kQuestion = "\x1b]11;?";
  for (size_t at; (at = raw_.find(kQuestion, background_scanned_)) != std::string::npos;) {
    ++background_questions_;
    background_scanned_ = at + kQuestion.size();
    if (!background_answer_.empty() && master_ >= 0) {
      pending_ += "\x1b]11;" + background_answer_ + "\x1b\\";
      FlushPending();
    }
  }
  background_scanned_ = std::max(background_scanned_, raw_.size() - std::min(raw_.size(), kQuestion.size() - 1));
  FeedEmulator(bytes, len);
}

void PtyTerminal::FeedEmulator(const char* bytes, size_t len) {
  if (high_glyphs_.empty()) {
    vterm_input_write(vt_, bytes, len);
    return;
  }
  std::string utf8;
  for (size_t i = 0; i < len; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) utf8 += static_cast<char>(b);
    else AppendUtf8(utf8, high_glyphs_[b - 0x80] ? high_glyphs_[b - 0x80] : U'\uFFFD');
  }
  vterm_input_write(vt_, utf8.data(), utf8.size());
}

void PtyTerminal::FlushPending() {
  while (!pending_.empty()) {
    ssize_t n = write(master_, pending_.data(), pending_.size());
    if (n > 0) {
      pending_.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else {
      pending_.clear();  // the program is gone; nobody will read these
    }
  }
}

bool PtyTerminal::Reap(int options) {
  if (pid_ <= 0 || reaped_) return reaped_;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, options);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return false;
  reaped_ = true;
  if (WIFEXITED(status)) status_ = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) status_ = 128 + WTERMSIG(status);
  return true;
}

bool PtyTerminal::OutputDone() const { return master_ < 0 || eof_; }

bool PtyTerminal::WaitFor(const std::function<bool()>& pred, int timeout_ms) {
  auto deadline = After(timeout_ms);
  while (!pred()) {
    if (Clock::now() >= deadline) return false;
    if (!OutputDone()) {
      Pump(std::min(kSliceMs, MsLeft(deadline)));
    } else if (pid_ <= 0 || Reap(WNOHANG)) {
      return pred();  // nothing can change the screen any more
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return true;
}

bool PtyTerminal::WaitForText(std::string_view utf8, int timeout_ms) {
  return WaitFor([&] { return ShowsText(utf8); }, timeout_ms);
}

bool PtyTerminal::WaitForQuiet(int quiet_ms, int timeout_ms) {
  auto deadline = After(timeout_ms);
  auto quiet_until = After(quiet_ms);
  while (!OutputDone()) {
    auto now = Clock::now();
    // Output that came while this process was not running breaks the quiet too.
    if (now >= quiet_until && Pump(0) == 0) return true;
    if (now >= quiet_until) {
      quiet_until = After(quiet_ms);
      continue;
    }
    if (now >= deadline) return false;
    if (Pump(std::min(MsLeft(quiet_until), MsLeft(deadline))) > 0) quiet_until = After(quiet_ms);
  }
  return true;
}

bool PtyTerminal::WaitsForKey() const {
  if (pid_ <= 0 || reaped_ || OutputDone()) return false;
  int unread = 0;
  if (ioctl(master_, FIONREAD, &unread) != 0 || unread > 0 || !pending_.empty()) return false;
  if (SleepsInKeyRead(pid_)) return true;
  for (pid_t child : ChildrenOf(pid_))
    if (SleepsInKeyRead(child)) return true;
  return false;
}

bool PtyTerminal::WaitForKeyRead(int timeout_ms) {
  return WaitFor([&] { return WaitsForKey(); }, timeout_ms);
}

int PtyTerminal::WaitExit(int timeout_ms) {
  if (pid_ <= 0) return kStillRunning;
  auto deadline = After(timeout_ms);
  while (!Reap(WNOHANG)) {
    if (Clock::now() >= deadline) return kStillRunning;
    if (OutputDone()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    else Pump(std::min(kSliceMs, MsLeft(deadline)));
  }
  auto drain_deadline = After(kDrainTimeoutMs);
  while (!OutputDone() && Clock::now() < drain_deadline) Pump(MsLeft(drain_deadline));
  return status_;
}

bool PtyTerminal::Running() { return pid_ > 0 && !Reap(WNOHANG); }

pid_t PtyTerminal::Pid() const { return pid_; }

void PtyTerminal::Resize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  // The emulator takes the new size first, so the program's redraw after
  // SIGWINCH lands on a screen of the right shape.
  vterm_set_size(vt_, rows, cols);
  if (master_ < 0) return;
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &size);
}

std::string PtyTerminal::RowUntrimmed(int row) const {
  if (row < 1 || row > rows_) throw std::out_of_range("PtyTerminal: row out of range");
  std::vector<VTermScreenCell> cells(static_cast<size_t>(cols_));
  for (int col = 0; col < cols_; ++col) vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cells[col]);
  return CellsText(cells.data(), cols_);
}

std::string PtyTerminal::RowText(int row) const { return TrimRight(RowUntrimmed(row)); }

std::string PtyTerminal::ScreenText() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) {
    if (row > 1) text += '\n';
    text += RowText(row);
  }
  return text;
}

// A needle without a line break may sit anywhere in a row, trailing blanks
// included; one with a break is matched against the trimmed rows joined.
bool PtyTerminal::ShowsText(std::string_view utf8) const {
  if (utf8.find('\n') != std::string_view::npos) return ScreenText().find(utf8) != std::string::npos;
  for (int row = 1; row <= rows_; ++row) {
    if (RowUntrimmed(row).find(utf8) != std::string::npos) return true;
  }
  return false;
}

TermCell PtyTerminal::Cell(int col, int row) const {
  if (col < 1 || col > cols_ || row < 1 || row > rows_) {
    throw std::out_of_range("PtyTerminal: cell out of range");
  }
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return TermCell{
      .glyph = Glyph(cell),
      .fg = ColourIndex(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)),
      .bg = ColourIndex(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)),
      .blink = cell.attrs.blink != 0,
      .bold = cell.attrs.bold != 0,
      .reverse = cell.attrs.reverse != 0,
  };
}

TermPos PtyTerminal::Cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return TermPos{pos.col + 1, pos.row + 1};
}

bool PtyTerminal::CursorVisible() const { return cursor_visible_; }

std::vector<std::string> PtyTerminal::ScrollbackLines() const { return scrollback_; }

const std::string& PtyTerminal::RawOutput() const { return raw_; }

void PtyTerminal::ClearRawOutput() { raw_.clear(); }

int PtyTerminal::Cols() const { return cols_; }

int PtyTerminal::Rows() const { return rows_; }

int PtyTerminal::BellCount() const { return bells_; }
