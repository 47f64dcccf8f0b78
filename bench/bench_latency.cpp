// Timings of the real wdkedit in a pseudo-terminal, each against its reference in
// the same run: start-up to the menu, key to screen for N in the browser, a lone
// Esc back to the menu, Esc as the progressive keyboard protocol sends it against the
// lone Esc, and the Enter that ends E's answer to the record drawn as stored.
//
// A screen is known to be complete by its bytes: each key's output is learnt once, up
// to the program's next key read, and timed runs then read exactly that many bytes and
// check them, so no look at the program's state sits inside a timing.

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/pty_driver.h"
#include "bench/report.h"
#include "bench/trivia_files.h"
#include "console/keys/key_decoder.h"

namespace {

struct Counts {
  int start_ups;  // of each program
  int passes;     // through the sample file with N
  int steps;      // N presses in a pass
  int escapes;
  int edits;  // pairs of E
};

constexpr Counts kFull = {200, 30, 35, 150, 100};
constexpr Counts kSmoke = {3, 1, 3, 3, 1};

// A key and the bytes the program sends for it.
struct Step {
  std::string key;
  std::string bytes;
};

Step Learn(PtyDriver& pty, const std::string& key) {
  size_t before = pty.Output().size();
  if (!pty.SendAndReadScreen(key)) Fail("the program never came back to its key read after a key");
  Step step{key, pty.Output().substr(before)};
  if (step.bytes.empty()) Fail("a key drew nothing");
  return step;
}

// Key written to the last byte of its screen, in microseconds.
double TimeStep(PtyDriver& pty, const Step& step) {
  size_t before = pty.Output().size();
  BenchClock::time_point sent = pty.Send(step.key);
  if (!pty.ReadUntilTotal(before + step.bytes.size())) Fail("the screen for a key did not come");
  if (pty.Output().compare(before, std::string::npos, step.bytes) != 0) Fail("a key drew other bytes than learnt");
  return Microseconds(pty.LastOutputTime() - sent);
}

// ---- Start-up --------------------------------------------------------------------

// The editor's first screen is complete when it waits for a key, the one-line
// program's when it has ended.
std::string LearnFirstScreen(const std::string& program, const std::string& cwd, bool ends) {
  PtyDriver pty;
  pty.Start({program}, cwd);
  if (!(ends ? pty.ReadUntilEnd() : pty.ReadUntilKeyRead())) Fail(program + " never finished its first screen");
  pty.Stop();
  if (pty.Output().empty()) Fail(program + " showed nothing");
  return pty.Output();
}

// Exec to the last byte of the first screen, in microseconds.
double TimeStartUp(const std::string& program, const std::string& cwd, const std::string& screen) {
  PtyDriver pty;
  pty.Start({program}, cwd);
  if (!pty.ReadUntilTotal(screen.size()) || pty.Output() != screen) Fail(program + " drew another first screen");
  double us = Microseconds(pty.LastOutputTime() - pty.StartTime());
  pty.Stop();
  return us;
}

void StartUpFigure(const std::string& dir, const Counts& n) {
  const std::string menu = LearnFirstScreen(WDKEDIT_PATH, dir, false);
  const std::string line = LearnFirstScreen(ONE_LINE_PATH, dir, true);
  std::vector<double> ours, reference;
  // Alternated, so both sides meet the same load on a shared machine.
  for (int i = 0; i < n.start_ups; ++i) {
    ours.push_back(TimeStartUp(WDKEDIT_PATH, dir, menu));
    reference.push_back(TimeStartUp(ONE_LINE_PATH, dir, line));
  }
  double ratio = Median(ours) / Median(reference);
  PrintRow({"start-up: exec to the menu fully drawn (median of " + std::to_string(n.start_ups) + ")",
            Fixed(Median(ours) / 1000, 2) + " ms", Fixed(Median(reference) / 1000, 2) + " ms (one-line C++ program)",
            RatioText(ratio), "<= 2 x", ratio <= 2});
}

// ---- Key to screen ------------------------------------------------------------------

struct Pass {
  Step first;               // F: back to record 0
  std::vector<Step> steps;  // N, one record on each time
};

Pass LearnPass(PtyDriver& pty, int steps) {
  Pass pass{Learn(pty, "F"), {}};
  for (int i = 0; i < steps; ++i) pass.steps.push_back(Learn(pty, "N"));
  return pass;
}

// The N steps only: the warm-up's F comes from L, not from the end of a pass.
bool SameSteps(const Pass& a, const Pass& b) {
  if (a.steps.size() != b.steps.size()) return false;
  for (size_t i = 0; i < a.steps.size(); ++i)
    if (a.steps[i].bytes != b.steps[i].bytes) return false;
  return true;
}

// The editor shows the browser; it is left there.
void KeyToScreenFigures(PtyDriver& editor, const std::string& dir, const Counts& n) {
  Learn(editor, "L");
  // The second pass starts where every timed pass will: after the last N of a pass.
  Pass warm_up = LearnPass(editor, n.steps);
  Pass pass = LearnPass(editor, n.steps);
  if (!SameSteps(warm_up, pass)) Fail("two passes through the file drew different bytes");

  PtyDriver echo;
  echo.Start({ECHO_BACK_PATH}, dir);
  if (!echo.ReadUntilTotal(1)) Fail("the echo program did not start");
  const Step byte{"x", "x"};

  std::vector<double> ours, reference;
  for (int p = 0; p < n.passes; ++p) {
    TimeStep(editor, pass.first);
    for (const Step& step : pass.steps) ours.push_back(TimeStep(editor, step));
    for (size_t i = 0; i < pass.steps.size(); ++i) reference.push_back(TimeStep(echo, byte));
  }
  const std::string samples = std::to_string(ours.size());
  for (double fraction : {0.5, 0.99}) {
    double a = Percentile(ours, fraction), b = Percentile(reference, fraction);
    PrintRow({std::string("key to screen, N in the browser, ") + (fraction == 0.5 ? "median" : "99th percentile") +
                  " of " + samples,
              Fixed(a, 0) + " us", Fixed(b, 0) + " us (byte echoed back through a pty)", RatioText(a / b), "<= 3 x",
              a <= 3 * b});
  }
}

// ---- Lone Esc ------------------------------------------------------------------------

// The editor shows the browser; Esc takes it to the menu and A back each time.
void LoneEscFigure(PtyDriver& editor, const Counts& n) {
  Learn(editor, "\x1b");
  Learn(editor, "A");
  Step esc = Learn(editor, "\x1b");
  Step again = Learn(editor, "A");
  std::vector<double> esc_ms;
  for (int i = 0; i < n.escapes; ++i) {
    esc_ms.push_back(TimeStep(editor, esc) / 1000);
    TimeStep(editor, again);
  }
  double median = Median(esc_ms);
  double over = median - kEscapeWaitMs;
  PrintRow({"lone Esc in the browser to the menu drawn (median of " + std::to_string(esc_ms.size()) + ")",
            Fixed(median, 2) + " ms", std::to_string(kEscapeWaitMs) + " ms (the decoder's wait)",
            RatioText(median / kEscapeWaitMs) + ", +" + Fixed(over, 2) + " ms", "within 10 ms", over <= 10});
}

// Esc on a terminal that speaks the progressive keyboard protocol (CSI 27 u), against
// the lone Esc of one that does not: two editors in the browser, their Escs
// interleaved, each back with A.
void ProtocolEscFigure(PtyDriver& editor, const std::string& dir, const Counts& n) {
  PtyDriver protocol;
  protocol.AnswerKeyboardProtocol();
  protocol.Start({WDKEDIT_PATH}, dir);
  if (!protocol.ReadUntilKeyRead()) Fail("wdkedit never showed its menu");
  if (protocol.Output().find("\x1b[>1u") == std::string::npos) Fail("the keyboard protocol's flags were not pushed");
  Learn(protocol, "a");
  Learn(protocol, "\x1b[27u");
  Learn(protocol, "a");
  const Step esc = Learn(protocol, "\x1b[27u"), again = Learn(protocol, "a");
  Learn(editor, "\x1b");
  Learn(editor, "A");
  const Step lone = Learn(editor, "\x1b"), lone_again = Learn(editor, "A");
  std::vector<double> ours, reference;
  for (int i = 0; i < n.escapes; ++i) {
    ours.push_back(TimeStep(protocol, esc) / 1000);
    TimeStep(protocol, again);
    reference.push_back(TimeStep(editor, lone) / 1000);
    TimeStep(editor, lone_again);
  }
  const double a = Median(ours), b = Median(reference);
  PrintRow({"Esc as the keyboard protocol sends it (CSI 27 u) to the menu drawn (median of " +
                std::to_string(ours.size()) + ")",
            Fixed(a, 2) + " ms", Fixed(b, 2) + " ms (a lone Esc, its " + std::to_string(kEscapeWaitMs) + " ms wait)",
            Fixed(a / b, 3) + " x, " + Fixed(a - b, 2) + " ms", "<= 0.1 x", a <= 0.1 * b});
}

// ---- E ---------------------------------------------------------------------------------

// One E: the key, the question typed with its Enter, the answer typed, and the Enter
// that writes the record and draws it again.
struct Edit {
  Step e, question, answer, enter;
};

Edit LearnEdit(PtyDriver& editor, const std::string& question) {
  Edit edit;
  edit.e = Learn(editor, "E");
  edit.question = Learn(editor, question + "\r");
  edit.answer = Learn(editor, "x");
  edit.enter = Learn(editor, "\r");
  return edit;
}

// The record written at its place and forced to the disk, as E wrote it before its
// change went through an undo file.
double TimeForcedRecordWrite(int fd) {
  static const std::string record(615, 'r');
  const BenchClock::time_point start = BenchClock::now();
  if (::pwrite(fd, record.data(), record.size(), 0) != static_cast<ssize_t>(record.size()) || ::fsync(fd) != 0)
    Fail("cannot write the reference record");
  return Microseconds(BenchClock::now() - start);
}

// The editor shows the browser; each E changes the record shown, two questions taking
// turns so that every edit writes. The change goes through an undo file: four forced
// writes (the undo file, its directory, the record, the directory once it is gone)
// where one record forced was the floor before, and a file made and removed.
void EditFigure(PtyDriver& editor, const std::string& dir, const Counts& n) {
  LearnEdit(editor, "Edit two");  // from here on each pair starts where the last one ended
  const Edit one = LearnEdit(editor, "Edit one"), two = LearnEdit(editor, "Edit two");
  const int reference_fd = ::open((dir + "/reference.dat").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (reference_fd < 0) Fail("cannot make the reference file");
  std::vector<double> ours, reference;
  for (int i = 0; i < n.edits; ++i) {
    for (const Edit* edit : {&one, &two}) {
      TimeStep(editor, edit->e);
      TimeStep(editor, edit->question);
      TimeStep(editor, edit->answer);
      ours.push_back(TimeStep(editor, edit->enter));
      reference.push_back(TimeForcedRecordWrite(reference_fd));
    }
  }
  ::close(reference_fd);
  const double a = Median(ours), b = Median(reference);
  PrintRow({"key to screen, Enter after E's answer, median of " + std::to_string(ours.size()),
            Fixed(a / 1000, 2) + " ms", Fixed(b / 1000, 2) + " ms (one record written in place and forced)",
            RatioText(a / b), "<= 10 x", a <= 10 * b});
}

}  // namespace

int main(int argc, char** argv) {
  const Counts& n = SmokeRun(argc, argv) ? kSmoke : kFull;
  std::string dir = ScratchDirectory();
  WriteSampleTriviaFile(dir);
  StartUpFigure(dir, n);
  PtyDriver editor;
  editor.Start({WDKEDIT_PATH}, dir);
  if (!editor.ReadUntilKeyRead()) Fail("wdkedit never showed its menu");
  Learn(editor, "A");
  KeyToScreenFigures(editor, dir, n);
  LoneEscFigure(editor, n);
  ProtocolEscFigure(editor, dir, n);
  EditFigure(editor, dir, n);
  return 0;
}
