// Runs a program in a pseudo-terminal and keeps a libvterm model of what
// its screen shows, so end-to-end tests can send keys and read cells.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/charset/utf8.h"  // cells hold code points; AppendUtf8Bytes gives their bytes
#include "default_background_erase.h"
#include "tests/support/child_process.h"

struct VTerm;
struct VTermScreen;

struct TermCell {
  std::u32string glyph;  // empty for a cell that was erased or never written
  int fg;                // palette index, -1 for the default colour, -2 for direct RGB
  int bg;                // same encoding as fg
  bool blink, bold, reverse;
  long fg_rgb = -1;  // 0xRRGGBB where fg is -2, else -1
  long bg_rgb = -1;  // the same for bg
};

struct TermPos {
  int col, row;  // 1-based
};

class PtyTerminal {
 public:
  PtyTerminal(int cols = 80, int rows = 25);
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Feeds bytes to the emulator as if a shell had printed them before the
  // program started.
  void Preload(std::string_view bytes);

  // A terminal of a single-byte character set: each byte 0x80-0xFF the program
  // sends (or Preload gives) shows as glyphs[byte - 0x80] (128 code points; 0 shows U+FFFD, for bytes
  // the set holds no character for). By default the output is read as UTF-8.
  void ReadHighBytesAs(const std::u32string& glyphs);

  // Answers the program's background colour question (OSC 11) with `colour`
  // ("rgb:ffff/ffff/ffff"), as the terminals that know it do, ahead of the cursor
  // report the emulator gives. By default the answer is a black background's, as most
  // terminals give it; LeaveBackgroundUnanswered makes it one that says nothing (tmux,
  // PuTTY, the Linux console).
  void AnswerBackgroundWith(const std::string& colour);
  void LeaveBackgroundUnanswered();
  int BackgroundQuestions() const;  // how often it was asked

  // Answers the question whether the terminal shows any colour (XTGETTCAP "RGB") with
  // yes, as xterm, kitty and foot do; by default it goes unanswered, as on most.
  void AnswerDirectColourQuestion();
  int DirectColourQuestions() const;
  // Answers the progressive keyboard protocol's question (CSI ? u) with its flags in
  // force, 0, as kitty, foot, WezTerm and others do; by default it goes unanswered.
  // The terminal then sends its keys as the test writes them: Esc as CSI 27 u is the
  // test's to send.
  void AnswerKeyboardProtocol();
  int KeyboardProtocolQuestions() const;
  // Answers the question for the cursor's colour (OSC 12 ?) with `colour`
  // ("rgb:0000/0000/0000"), as xterm and rxvt-unicode do; by default it goes unanswered.
  void AnswerCursorColourWith(const std::string& colour);
  int CursorColourQuestions() const;

  // A slow link: the terminal's answers (cursor report, background) are held back
  // until ReleaseAnswers, however long the program waits for them.
  void HoldAnswers();
  void ReleaseAnswers();

  // Erases and scrolls keep the default background, whatever background is in force,
  // as on GNU screen without "defbce" (libvterm's own take the one in force).
  void EraseWithDefaultBackground();

  // Bytes typed before the program runs: characters ending in a line end, no editing
  // keys among them. Start writes them to the terminal while it is still as the shell
  // left it (canonical mode, echo) and runs the program once they wait in its input.
  void TypeBeforeStart(std::string_view bytes);

  // Runs argv[0] (a path, not searched in PATH) in a new pty of the current size, the
  // controlling terminal of its own session. The environment is the parent's plus
  // TERM=xterm-256color, LANG=C.UTF-8 and empty COLORFGBG, COLORTERM, TMUX and STY, then the set-up's
  // entries ("K=V") on top. Throws if already started.
  void Start(const std::vector<std::string>& argv, const ChildSetup& setup);
  void Start(const std::vector<std::string>& argv, const std::string& cwd = ".",
             const std::vector<std::string>& env = {});

  // Writes key bytes to the program, reading its output meanwhile so
  // neither side can block the other.
  void Send(std::string_view bytes);

  // Each wait pumps output into the emulator until its condition holds or
  // the time-out passes. Once the program has exited and its output is
  // drained, a wait gives up at once instead of sitting out the time-out.
  bool WaitFor(const std::function<bool()>& pred, int timeout_ms = 5000);
  bool WaitForText(std::string_view utf8, int timeout_ms = 5000);
  // Until the program (or a child of it, for a program under a shell) sleeps in a
  // read of its standard input or a poll without time-out, with all it wrote read:
  // it has drawn its screen and waits for a key. Call it once the keys sent have
  // shown their effect, so none of them is still on its way to the program.
  bool WaitForKeyRead(int timeout_ms = 5000);

  // What WaitExit gives while the program is still running.
  static constexpr int kStillRunning = ChildProcess::kStillRunning;
  // Exit status, 128+signal if killed by a signal, kStillRunning on time-out.
  int WaitExit(int timeout_ms = 5000);
  bool Running();
  pid_t Pid() const;
  // The program's process, to trace it (Attach, RunToSyscall); the terminal is not read
  // while it is traced.
  ChildProcess& Process() { return child_; }

  void Resize(int cols, int rows);
  // Closes the master side, as a terminal window that is closed: the program's
  // terminal hangs up. Output read so far stays.
  void HangUp();
  // True when the terminal's settings (the program's side) are the ones it had before
  // the program started; read while the master side is open.
  bool SettingsRestored() const;

  std::string RowText(int row) const;     // trailing blanks trimmed
  std::string ScreenText() const;         // rows joined by '\n'
  TermCell Cell(int col, int row) const;  // throws std::out_of_range
  TermPos Cursor() const;
  bool CursorVisible() const;
  std::vector<std::string> ScrollbackLines() const;  // oldest first, trimmed

  const std::string& RawOutput() const;
  void ClearRawOutput();
  int Cols() const;
  int Rows() const;
  int BellCount() const;

 private:
  // Waits up to wait_ms for output and feeds what arrives to the emulator;
  // returns the number of bytes read.
  size_t Pump(int wait_ms);
  size_t ReadAvailable();
  void Feed(const char* bytes, size_t len);
  void FeedEmulator(const char* bytes, size_t len);   // through ReadHighBytesAs's glyphs
  void WriteEmulator(const char* bytes, size_t len);  // through the erase filter, where set
  void Answer(const std::string& bytes);              // the terminal's answer to the program
  void FlushPending();
  void AwaitTypedInput();
  bool OutputDone() const;
  bool WaitsForKey();
  bool ShowsText(std::string_view utf8) const;
  std::string RowUntrimmed(int row) const;

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int cols_, rows_;
  ChildProcess child_;
  int master_ = -1;  // the child's terminal, once started
  struct termios settings_at_start_ {};
  bool eof_ = false;
  bool cursor_visible_ = true;
  int bells_ = 0;
  std::string raw_;
  std::string pending_;  // bytes for the program not yet accepted by the pty
  std::vector<std::string> scrollback_;
  std::u32string high_glyphs_;  // empty: the output is UTF-8
  // The questions the terminal answers before the cursor report that follows them,
  // as a terminal answers in order; an empty answer: none.
  struct Question {
    std::string asked;
    std::string answer;
    size_t scanned = 0;  // raw_ before this was searched for it
    int count = 0;
  };
  enum { kBackgroundQuestion, kDirectColourQuestion, kKeyboardQuestion, kCursorColourQuestion };
  Question questions_[4] = {{"\x1b]11;?", "\x1b]11;rgb:0000/0000/0000\x1b\\"},
                            {"\x1bP+q524742\x1b\\", ""},
                            {"\x1b[?u", ""},
                            {"\x1b]12;?", ""}};
  std::string typed_before_start_;
  bool hold_answers_ = false;
  std::string held_answers_;
  bool erase_with_default_ = false;
  DefaultBackgroundErase erase_filter_;

  friend struct PtyTerminalCallbacks;
};
