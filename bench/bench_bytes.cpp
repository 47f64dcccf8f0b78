// Bytes sent to the terminal by the real wdkedit in a pseudo-terminal that answers
// as a dark terminal does, for its first full draw (the menu), the browser's first
// screen and N from record to record of the sample file; against (a) a curses program
// drawing the same screens the usual way in the same pseudo-terminal and (b) the lower
// bound of each change. Then the same screens with the PC's own colours (24-bit
// values, where the terminal says it shows any colour) against curses drawing them so
// and against the indexed colours' bytes, and on other terminals (ASCII, code page
// 437, a light background, one that says nothing of its background, GNU screen's)
// against the UTF-8 terminal's bytes.

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/report.h"
#include "bench/screen_frames.h"
#include "bench/trivia_files.h"
#include "pty_terminal.h"

namespace {

constexpr int kCols = 80;
constexpr int kRows = 25;
constexpr int kTypicalStep = 2;  // N from record 1 to record 2

struct Drawn {
  std::vector<Frame> frames;
  std::vector<size_t> bytes;  // what each frame took; the first counts from the start
};

// Each key (and the start) draws a frame: its first byte shows the key was taken, the
// program's next key read that the frame is complete.
void Take(PtyTerminal& term, size_t& counted, Drawn& drawn) {
  if (!term.WaitFor([&] { return term.RawOutput().size() > counted; }) || !term.WaitForKeyRead())
    Fail("the program never finished a screen");
  drawn.frames.push_back(Snapshot(term));
  drawn.bytes.push_back(term.RawOutput().size() - counted);
  counted = term.RawOutput().size();
}

// The terminal the program runs on: its environment and its background's answer.
struct TerminalKind {
  std::string name;
  std::vector<std::string> env;
  std::string background = "rgb:0000/0000/0000";  // OSC 11's answer; empty: none
};

// wdkedit: the menu, A, then N `steps` times.
Drawn DrawWithEditor(const std::string& dir, int steps, const TerminalKind& kind = {}) {
  PtyTerminal term(kCols, kRows);
  if (kind.background.empty()) term.LeaveBackgroundUnanswered();
  else term.AnswerBackgroundWith(kind.background);
  term.Start({WDKEDIT_PATH}, dir, kind.env);
  Drawn drawn;
  size_t counted = 0;
  Take(term, counted, drawn);
  term.Send("A");
  Take(term, counted, drawn);
  for (int i = 0; i < steps; ++i) {
    term.Send("N");
    Take(term, counted, drawn);
  }
  if (drawn.frames.back().At(1, 3).glyph != "Q") Fail("the browser did not show a record");
  return drawn;
}

// A terminfo entry of xterm's whose colours are 24-bit values (xterm-direct's, with
// the ';' form wdkedit sends and every value as one), compiled into `dir`/terminfo:
// the environment that names it to curses.
std::vector<std::string> DirectColourTerminfo(const std::string& dir) {
  const std::string source = dir + "/xterm-pc-direct.src";
  std::ofstream(source) << "xterm-pc-direct|xterm with its colours as 24-bit values,\n"
                           "\tcolors#0x1000000, pairs#0x10000, RGB,\n"
                           "\tsetaf=\\E[38;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm,\n"
                           "\tsetab=\\E[48;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm,\n"
                           "\tuse=xterm-256color,\n";
  const std::string command = "tic -x -o '" + dir + "/terminfo' '" + source + "'";
  if (std::system(command.c_str()) != 0) Fail("tic could not compile the 24-bit terminfo entry");
  return {"TERMINFO=" + dir + "/terminfo", "TERM=xterm-pc-direct"};
}

// The curses reference on the same screens, each checked against wdkedit's; with
// `direct`, in the PC's own colours as 24-bit values.
Drawn DrawWithCurses(const std::string& dir, const std::vector<Frame>& frames, bool direct = false) {
  const std::string path = dir + "/frames.txt";
  WriteFrames(path, frames);
  PtyTerminal term(kCols, kRows);
  if (direct) term.Start({CURSES_REFERENCE_PATH, path, "--direct"}, dir, DirectColourTerminfo(dir));
  else term.Start({CURSES_REFERENCE_PATH, path}, dir);
  Drawn drawn;
  size_t counted = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (i > 0) term.Send("n");
    Take(term, counted, drawn);
    std::string at = FirstDifference(drawn.frames.back(), frames[i]);
    if (!at.empty()) Fail("the curses screen " + std::to_string(i) + " differs from wdkedit's at " + at);
  }
  term.Send("q");
  term.WaitExit();
  return drawn;
}

std::vector<size_t> LowerBounds(const std::vector<Frame>& frames) {
  std::vector<size_t> bounds;
  LowerBoundColour colour;
  Frame before = BlankFrame(kCols, kRows);
  for (const Frame& frame : frames) {
    bounds.push_back(LowerBoundBytes(before, frame, colour));
    before = frame;
  }
  return bounds;
}

void PrintRows(const std::string& figure, size_t ours, size_t curses, size_t bound) {
  double to_curses = static_cast<double>(ours) / static_cast<double>(curses);
  double to_bound = static_cast<double>(ours) / static_cast<double>(bound);
  PrintRow({"bytes, " + figure + ", vs curses", std::to_string(ours), std::to_string(curses) + " (ncursesw)",
            RatioText(to_curses), "<= 1 x", ours <= curses});
  PrintRow({"bytes, " + figure + ", vs lower bound", std::to_string(ours), std::to_string(bound) + " (lower bound)",
            RatioText(to_bound), "<= 1.25 x", to_bound <= 1.25});
}

void PrintKindRow(const std::string& figure, const TerminalKind& kind, size_t ours, size_t utf8, double goal) {
  double ratio = static_cast<double>(ours) / static_cast<double>(utf8);
  PrintRow({"bytes, " + figure + ", " + kind.name + ", vs UTF-8", std::to_string(ours),
            std::to_string(utf8) + " (the same on a UTF-8 terminal)", RatioText(ratio), "<= " + Fixed(goal, 2) + " x",
            ratio <= goal});
}

size_t Sum(const std::vector<size_t>& values, size_t from) {
  size_t sum = 0;
  for (size_t i = from; i < values.size(); ++i) sum += values[i];
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = SmokeRun(argc, argv);
  const std::string dir = ScratchDirectory();
  WriteSampleTriviaFile(dir);
  // The sample file's 36 records: 35 steps with N from the first to the last.
  const int steps = smoke ? kTypicalStep : 35;
  Drawn ours = DrawWithEditor(dir, steps);
  Drawn curses = DrawWithCurses(dir, ours.frames);
  std::vector<size_t> bounds = LowerBounds(ours.frames);

  PrintRows("first full draw (start-up to the menu)", ours.bytes[0], curses.bytes[0], bounds[0]);
  PrintRows("menu to the browser's first record (A)", ours.bytes[1], curses.bytes[1], bounds[1]);
  const size_t step = 1 + kTypicalStep;  // frame 1 is record 0
  PrintRows("one browser step (N, record 1 to 2)", ours.bytes[step], curses.bytes[step], bounds[step]);
  if (!smoke)
    PrintRows("N through the sample file (35 steps)", Sum(ours.bytes, 2), Sum(curses.bytes, 2), Sum(bounds, 2));

  // The PC's own colours: the same screens (a VGA value read back as the index it
  // stands for), each colour change some ten bytes longer.
  const TerminalKind direct_kind{"the PC's own colours (COLORTERM=truecolor)", {"COLORTERM=truecolor"}};
  Drawn direct = DrawWithEditor(dir, steps, direct_kind);
  for (size_t i = 0; i < direct.frames.size(); ++i)
    if (const std::string at = FirstDifference(direct.frames[i], ours.frames[i]); !at.empty())
      Fail("the 24-bit screen " + std::to_string(i) + " differs from the indexed one at " + at);
  Drawn curses_direct = DrawWithCurses(dir, ours.frames, true);
  const auto print_direct = [&](const std::string& figure, size_t from, size_t to) {
    size_t a = 0, curses_bytes = 0, indexed = 0;
    for (size_t i = from; i < to; ++i) {
      a += direct.bytes[i];
      curses_bytes += curses_direct.bytes[i];
      indexed += ours.bytes[i];
    }
    const double to_curses = static_cast<double>(a) / static_cast<double>(curses_bytes);
    PrintRow({"bytes, " + figure + ", " + direct_kind.name + ", vs curses", std::to_string(a),
              std::to_string(curses_bytes) + " (ncursesw, the same 24-bit colours)", RatioText(to_curses), "<= 1 x",
              a <= curses_bytes});
    const double to_indexed = static_cast<double>(a) / static_cast<double>(indexed);
    PrintRow({"bytes, " + figure + ", " + direct_kind.name + ", vs indexed colours", std::to_string(a),
              std::to_string(indexed) + " (the same in the sixteen indexed colours)", RatioText(to_indexed), "<= 2 x",
              to_indexed <= 2});
  };
  print_direct("first full draw", 0, 1);
  print_direct("menu to the browser (A)", 1, 2);
  print_direct("one browser step", step, step + 1);
  if (!smoke) print_direct("N through the sample file", 2, direct.bytes.size());

  // An ASCII stand-in is one byte where UTF-8 may need three; bold brights cost a
  // few bytes a colour change; black as the background is set with each reset, also
  // where the terminal says nothing of its background; where erases keep the default
  // background, the blanks on black are written as spaces.
  const struct {
    TerminalKind kind;
    double goal;
    bool every_row;  // the four rows above, not only the first draw and one step
  } kinds[] = {
      {{"ASCII (LANG=C)", {"LANG=C"}}, 1.0, false},
      {{"code page 437 (TERM=syncterm)", {"TERM=syncterm"}, ""}, 1.15, false},
      // The cursor's colour set as well (OSC 12, 19 bytes).
      {{"light background (OSC 11 white)", {}, "rgb:ffff/ffff/ffff"}, 1.15, false},
      {{"no word of the background (drawn on black)", {}, ""}, 1.05, true},
      // Every blank of the first screen written: at most its 2000 cells and colours.
      {{"GNU screen, no word of the background (TERM=screen, spaces on black)", {"TERM=screen"}, ""}, 8.0, false},
  };
  for (const auto& k : kinds) {
    Drawn other = DrawWithEditor(dir, k.every_row ? steps : kTypicalStep, k.kind);
    PrintKindRow("first full draw", k.kind, other.bytes[0], ours.bytes[0], k.goal);
    if (k.every_row) PrintKindRow("menu to the browser (A)", k.kind, other.bytes[1], ours.bytes[1], k.goal);
    PrintKindRow("one browser step", k.kind, other.bytes[step], ours.bytes[step], k.goal);
    if (k.every_row && !smoke)
      PrintKindRow("N through the sample file", k.kind, Sum(other.bytes, 2), Sum(ours.bytes, 2), k.goal);
  }
  return 0;
}
