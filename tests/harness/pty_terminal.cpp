#include "pty_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "tests/support/process_state.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bound on how long Send keeps trying when the program does not read.
constexpr int kSendTimeoutMs = 5000;
// After the child is reaped, how long to wait for the pty to report the end
// of output; only a grandchild still holding the pty makes this run out.
constexpr int kDrainTimeoutMs = 250;
// Bound on the wait for bytes typed before the start to reach the terminal's input.
constexpr int kTypedInputTimeoutMs = 5000;
// Poll slice, so waits notice a child that ended without output and a state that
// shows only in /proc.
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

long ColourRgb(const VTermColor& colour, bool is_default) {
  if (is_default || !VTERM_COLOR_IS_RGB(&colour)) return -1;
  return static_cast<long>(colour.rgb.red) << 16 | static_cast<long>(colour.rgb.green) << 8 | colour.rgb.blue;
}

// One line of cells as text: blank cells become spaces and the tail of a
// double-width character adds nothing, as it shows nothing of its own.
std::string CellsText(const VTermScreenCell* cells, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (cells[i].chars[0] == kWideTail) continue;
    std::u32string glyph = Glyph(cells[i]);
    if (glyph.empty()) text += ' ';
    for (char32_t c : glyph) AppendUtf8Bytes(text, c);
  }
  return text;
}

std::string TrimRight(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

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
    term.Answer(std::string(bytes, len));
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

// The child process (and with it the terminal) goes down with its member.
PtyTerminal::~PtyTerminal() { vterm_free(vt_); }

void PtyTerminal::Preload(std::string_view bytes) { FeedEmulator(bytes.data(), bytes.size()); }

void PtyTerminal::Start(const std::vector<std::string>& argv, const std::string& cwd,
                        const std::vector<std::string>& env) {
  Start(argv, ChildSetup{.cwd = cwd, .env = env});
}

void PtyTerminal::Start(const std::vector<std::string>& argv, const ChildSetup& setup) {
  if (child_.Pid() > 0) throw std::logic_error("PtyTerminal::Start called twice");
  ChildSetup in_terminal = setup;
  in_terminal.env = {"TERM=xterm-256color",
                     "LANG=C.UTF-8",
                     "LC_ALL=",
                     "LC_CTYPE=",   // empty: LANG holds
                     "COLORFGBG=",  // empty: the background is the emulator's answer alone
                     "COLORTERM=",  // empty: the palette's colours are the emulator's answer alone
                     "TMUX=",       // and the terminal is no multiplexer's
                     "STY="};
  in_terminal.env.insert(in_terminal.env.end(), setup.env.begin(), setup.env.end());

  child_.OpenTerminal(cols_, rows_);
  master_ = child_.Terminal();
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  tcgetattr(master_, &settings_at_start_);  // on a master, the settings of the program's side
  AwaitTypedInput();
  child_.Start(argv, in_terminal, ChildIo::kTerminal);
}

// The bytes typed before the start go through the terminal as the shell left it: they
// are in its input queue, and their echo is shown, before the program runs.
void PtyTerminal::AwaitTypedInput() {
  if (typed_before_start_.empty()) return;
  pending_ = typed_before_start_;
  auto deadline = After(kTypedInputTimeoutMs);
  while (!pending_.empty() || child_.QueuedInput() < static_cast<int>(typed_before_start_.size())) {
    if (Clock::now() >= deadline)
      throw std::runtime_error("the bytes typed before the start did not reach the terminal");
    Pump(kSliceMs);  // the echo comes as the terminal takes them in
  }
}

void PtyTerminal::ReadHighBytesAs(const std::u32string& glyphs) {
  if (glyphs.size() != 128) throw std::invalid_argument("ReadHighBytesAs needs 128 glyphs");
  high_glyphs_ = glyphs;
}

void PtyTerminal::AnswerBackgroundWith(const std::string& colour) {
  questions_[kBackgroundQuestion].answer = "\x1b]11;" + colour + "\x1b\\";
}

void PtyTerminal::LeaveBackgroundUnanswered() { questions_[kBackgroundQuestion].answer.clear(); }

void PtyTerminal::AnswerDirectColourQuestion() {
  questions_[kDirectColourQuestion].answer = "\x1bP1+r524742=382F382F38\x1b\\";  // "8/8/8"
}

int PtyTerminal::DirectColourQuestions() const { return questions_[kDirectColourQuestion].count; }

void PtyTerminal::AnswerKeyboardProtocol() { questions_[kKeyboardQuestion].answer = "\x1b[?0u"; }

int PtyTerminal::KeyboardProtocolQuestions() const { return questions_[kKeyboardQuestion].count; }

void PtyTerminal::AnswerCursorColourWith(const std::string& colour) {
  questions_[kCursorColourQuestion].answer = "\x1b]12;" + colour + "\x07";
}

int PtyTerminal::CursorColourQuestions() const { return questions_[kCursorColourQuestion].count; }

void PtyTerminal::HoldAnswers() { hold_answers_ = true; }

void PtyTerminal::ReleaseAnswers() {
  hold_answers_ = false;
  pending_ += held_answers_;
  held_answers_.clear();
  FlushPending();
}

void PtyTerminal::EraseWithDefaultBackground() { erase_with_default_ = true; }

void PtyTerminal::Answer(const std::string& bytes) {
  if (hold_answers_) {
    held_answers_ += bytes;
    return;
  }
  pending_ += bytes;
  FlushPending();
}

int PtyTerminal::BackgroundQuestions() const { return questions_[kBackgroundQuestion].count; }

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
  // The questions are answered before the emulator sees the cursor question that
  // follows them, as a terminal answers in order.
  for (Question& q : questions_) {
    for (size_t at; (at = raw_.find(q.asked, q.scanned)) != std::string::npos;) {
      ++q.count;
      q.scanned = at + q.asked.size();
      if (!q.answer.empty() && master_ >= 0) Answer(q.answer);
    }
    q.scanned = std::max(q.scanned, raw_.size() - std::min(raw_.size(), q.asked.size() - 1));
  }
  FeedEmulator(bytes, len);
}

void PtyTerminal::WriteEmulator(const char* bytes, size_t len) {
  if (erase_with_default_) erase_filter_.Feed(vt_, bytes, len);
  else vterm_input_write(vt_, bytes, len);
}

void PtyTerminal::FeedEmulator(const char* bytes, size_t len) {
  if (high_glyphs_.empty()) {
    WriteEmulator(bytes, len);
    return;
  }
  std::string utf8;
  for (size_t i = 0; i < len; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) utf8 += static_cast<char>(b);
    else AppendUtf8Bytes(utf8, high_glyphs_[b - 0x80] ? high_glyphs_[b - 0x80] : U'\uFFFD');
  }
  WriteEmulator(utf8.data(), utf8.size());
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

bool PtyTerminal::OutputDone() const { return master_ < 0 || eof_; }

bool PtyTerminal::WaitFor(const std::function<bool()>& pred, int timeout_ms) {
  auto deadline = After(timeout_ms);
  while (!pred()) {
    if (Clock::now() >= deadline) return false;
    if (!OutputDone()) {
      Pump(std::min(kSliceMs, MsLeft(deadline)));
    } else if (child_.Pid() <= 0 || child_.WaitExit(MsLeft(deadline))) {
      return pred();  // nothing can change the screen any more
    }
  }
  return true;
}

bool PtyTerminal::WaitForText(std::string_view utf8, int timeout_ms) {
  return WaitFor([&] { return ShowsText(utf8); }, timeout_ms);
}

// The program's output reaches the master side through the kernel's buffer in its own
// time; a read that finds nothing waits for what is on its way. So the read comes after
// the program is seen asleep: once it finds nothing, everything written before the
// sleep has been shown.
bool PtyTerminal::WaitsForKey() {
  if (child_.Pid() <= 0 || child_.Status() != kStillRunning || OutputDone() || !pending_.empty()) return false;
  if (!::WaitsForKey(child_.Pid())) return false;
  return ReadAvailable() == 0 && !OutputDone();
}

bool PtyTerminal::WaitForKeyRead(int timeout_ms) {
  return WaitFor([&] { return WaitsForKey(); }, timeout_ms);
}

int PtyTerminal::WaitExit(int timeout_ms) {
  if (child_.Pid() <= 0) return kStillRunning;
  auto deadline = After(timeout_ms);
  while (!child_.WaitExit(0)) {
    if (Clock::now() >= deadline) return kStillRunning;
    if (OutputDone()) child_.WaitExit(MsLeft(deadline));
    else Pump(std::min(kSliceMs, MsLeft(deadline)));
  }
  auto drain_deadline = After(kDrainTimeoutMs);
  while (!OutputDone() && Clock::now() < drain_deadline) Pump(MsLeft(drain_deadline));
  return child_.Status();
}

bool PtyTerminal::Running() { return child_.Pid() > 0 && !child_.WaitExit(0); }

pid_t PtyTerminal::Pid() const { return child_.Pid(); }

void PtyTerminal::HangUp() {
  child_.CloseTerminal();
  master_ = -1;
  pending_.clear();
}

bool PtyTerminal::SettingsRestored() const {
  struct termios now {};
  if (master_ < 0 || tcgetattr(master_, &now) != 0) return false;
  const struct termios& was = settings_at_start_;
  return now.c_iflag == was.c_iflag && now.c_oflag == was.c_oflag && now.c_cflag == was.c_cflag &&
         now.c_lflag == was.c_lflag && std::memcmp(now.c_cc, was.c_cc, sizeof now.c_cc) == 0 &&
         cfgetispeed(&now) == cfgetispeed(&was) && cfgetospeed(&now) == cfgetospeed(&was);
}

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
      .fg_rgb = ColourRgb(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)),
      .bg_rgb = ColourRgb(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)),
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

void PtyTerminal::ClearRawOutput() {
  raw_.clear();
  for (Question& q : questions_) q.scanned = 0;
}

int PtyTerminal::Cols() const { return cols_; }

int PtyTerminal::Rows() const { return rows_; }

int PtyTerminal::BellCount() const { return bells_; }
