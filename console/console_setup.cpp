// Console set-up, program ends and breaks.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console_state.h"
#include "console/terminal/terminal_io.h"

Console& TheConsole() {
  static Console console;
  return console;
}

const ScreenModel& ConsoleScreen() { return TheConsole().model; }

// ---- Lines after the end -----------------------------------------------------------

// Never destroyed: an end without the console says them from an exit handler, which
// runs after the statics made since it was registered are gone.
static std::vector<std::string>& LinesAfterTheEnd() {
  static std::vector<std::string>& lines = *new std::vector<std::string>;
  return lines;
}

static void SayLinesAfterTheEnd() {
  for (const std::string& line : TakeLinesAfterTheEnd()) std::fprintf(stderr, "%s\n", line.c_str());
}

// For an end that does not pass through the console's own: a program that never set it
// up, or one without screens. Exit handlers run last registered first, so one
// registered before the terminal's restoring runs after it.
static void SayLinesAfterTheEndAtExit() {
  static const bool registered = std::atexit(SayLinesAfterTheEnd) == 0;
  (void)registered;
}

void SayAfterTheEnd(const std::string& line) {
  SayLinesAfterTheEndAtExit();
  std::vector<std::string>& lines = LinesAfterTheEnd();
  if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
}

void TakeBackFromTheEnd(const std::string& line) { std::erase(LinesAfterTheEnd(), line); }

std::vector<std::string> TakeLinesAfterTheEnd() {
  std::vector<std::string> lines;
  lines.swap(LinesAfterTheEnd());
  return lines;
}

// ---- Set-up ---------------------------------------------------------------------

// How long the terminal has to answer the start-up questions.
constexpr int kAnswerWaitMs = 200;

// The first start-up questions but the cursor's, each where the profile says so.
static std::string Questions(const TerminalProfile& profile) {
  std::string questions;
  if (profile.ask_background) questions += "\x1b]11;?\x07";
  if (profile.ask_keyboard) questions += "\x1b[?u";
  return questions;
}

// Whether it shows any colour (XTGETTCAP "RGB").
constexpr char kDirectColourQuestion[] = "\x1bP+q524742\x1b\\";
// The cursor's colour, to be given back as it was.
constexpr char kCursorColourQuestion[] = "\x1b]12;?\x07";

// The cursor gets a colour of its own on a light terminal drawn on black.
static bool CursorColourWanted(const TerminalProfile& profile) { return profile.on_black && profile.light; }

// The questions for a terminal that has answered one of the first: whether it shows
// any colour, the cursor's colour where it is to be set; "" where there are none.
static std::string FurtherQuestions(Console& c) {
  std::string questions;
  if (c.profile.ask_direct_colour) {
    questions += kDirectColourQuestion;
    c.decoder.expect_capability_answer = true;
  }
  if (CursorColourWanted(c.profile)) questions += kCursorColourQuestion;
  return questions;
}

// The program starts where the terminal's cursor stands, and asks the colour of the
// background and whether it speaks the progressive keyboard protocol first where the
// profile says so: a terminal answers in order, so the cursor's answer ends the wait
// also where the other questions go unanswered. Whether it shows any colour is asked
// only once it has answered one of them: the question is a device control string,
// which a terminal that knows none (PuTTY, the Linux console) may show as text; so is
// the cursor's colour, where the program is to set one; and the cursor's second answer
// ends that wait. The modes are set once the answers are in.
// A background answer that comes later still counts (GNU screen answers the cursor
// question itself and passes the other on): the screen is then drawn again. An answer
// already in is taken without waiting; keys typed meanwhile stay queued. Where the
// cursor's answer does not come in time (a slow link), its place is not known: the
// first frame starts from a cleared window, and the late answer counts for nothing.
static void AskTheTerminal(Console& c) {
  using Clock = std::chrono::steady_clock;
  if (!c.io->MayAnswer()) return;
  c.decoder.expect_cursor_report = 1;
  c.setting_up = true;
  c.io->Write(Questions(c.profile) + "\x1b[6n");
  int reports_awaited = 1;
  bool further_asked = false;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  while (c.cursor_reports < reports_awaited && !c.io->BreakSignalled()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    unsigned char bytes[256];
    int n = c.io->ReadAhead(bytes, sizeof bytes);
    if (n == 0) n = c.io->Read(bytes, sizeof bytes, static_cast<int>(left));
    if (n == kReadTimedOut || n == kReadEnded) break;
    if (n > 0) TakeInput(bytes, n);
    if (!further_asked && c.answered) {
      further_asked = true;
      const std::string further = FurtherQuestions(c);
      if (further.empty()) continue;
      ++c.decoder.expect_cursor_report;
      c.io->Write(further + "\x1b[6n");
      reports_awaited = 2;
    }
  }
  c.setting_up = false;
}

void SetUpConsoleWith(ConsoleIo& io, const ConsoleSetup& setup, const TerminalProfile& profile) {
  Console& c = TheConsole();
  c = Console{};
  c.io = &io;
  c.setup = setup;
  c.colour_codes = setup.colour_codes;
  c.profile = profile;
  ExpectCanonicalBytes(c.decoder, io.BytesTypedBeforeStart());
  int cols = 80, rows = 25;
  io.WindowSize(cols, rows);
  AskTheTerminal(c);
  const ScreenPos at = c.cursor_reported ? RendererReset(c.renderer, cols, rows, c.reported_col, c.reported_row)
                                         : RendererReset(c.renderer, cols, rows, 0, 0);
  ModelReset(c.model, at.col, at.row);
  RendererUse(c.renderer, c.profile);
  UpdateTerminalModes();
}

void SetUpConsole(const ConsoleSetup& setup) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "%s: needs a terminal\n", setup.program);
    std::exit(1);
  }
  // A terminal that cannot place its cursor would show the escapes as text.
  const char* term = std::getenv("TERM");
  if (term && CannotPlaceTheCursor(term)) {
    std::string name = term;
    for (char& ch : name)
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';  // no control byte reaches it either
    std::fprintf(stderr, "%s: needs a terminal that can place its cursor (TERM is %s)\n", setup.program, name.c_str());
    std::exit(1);
  }
  SayLinesAfterTheEndAtExit();  // registered before the terminal's restoring, so run after it
  SetUpConsoleWith(OpenTerminalIo(setup.program), setup,
                   ProcessTerminalProfile(setup.on_black, setup.terminal_palette));
}

// ---- The terminal's modes -----------------------------------------------------------

// The PC's light grey, the colour of its cursor on the text it starts with: a light
// terminal's own cursor is often its foreground, black, and lost on the black cells.
constexpr char kCursorColour[] = "\x1b]12;rgb:aa/aa/aa\x07";
constexpr char kCursorColourBack[] = "\x1b]112\x07";
// The keyboard protocol's "disambiguate escape codes", all it takes for every key of
// the programs: Esc and the keys with Ctrl or Alt as CSI u (Enter, Tab and Backspace
// stay as ever).
constexpr char kKeyboardPush[] = "\x1b[>1u";
constexpr char kKeyboardPop[] = "\x1b[<u";

// The cursor's colour given back: the terminal's own (OSC 112), then the colour it
// told before the program set one, where it did: not every terminal takes OSC 112.
static std::string CursorColourBack(const Console& c) {
  std::string back = kCursorColourBack;
  if (!c.cursor_colour_told) return back;
  char was[40];
  std::snprintf(was, sizeof was, "\x1b]12;rgb:%04x/%04x/%04x\x07", static_cast<unsigned>(c.cursor_colour_was[0]),
                static_cast<unsigned>(c.cursor_colour_was[1]), static_cast<unsigned>(c.cursor_colour_was[2]));
  return back + was;
}

void UpdateTerminalModes() {
  Console& c = TheConsole();
  if (!c.io) return;
  const bool colour = CursorColourWanted(c.profile);
  const bool keys = c.keyboard_protocol;
  std::string change;
  if (colour && !c.cursor_coloured) change += kCursorColour;
  if (!colour && c.cursor_coloured) change += CursorColourBack(c);
  if (keys && !c.keys_pushed) change += kKeyboardPush;
  c.cursor_coloured = colour;
  c.keys_pushed = keys;
  c.decoder.progressive_keys = keys;
  const std::string enter = std::string(colour ? kCursorColour : "") + (keys ? kKeyboardPush : "");
  const std::string leave = std::string(keys ? kKeyboardPop : "") + (colour ? CursorColourBack(c) : "");
  c.io->KeepModes(enter, leave);
  if (!change.empty()) c.io->Write(change);
}

// ---- The screen on the terminal ---------------------------------------------------

// The screen stays as it is, 80 by 25; the window shows it anew.
void TakeNewWindowSize() {
  Console& c = TheConsole();
  int cols = c.renderer.cols, rows = c.renderer.rows;
  c.io->WindowSize(cols, rows);
  RendererResize(c.renderer, cols, rows);
}

void PresentScreen() {
  Console& c = TheConsole();
  if (!c.io) return;
  if (c.io->TakeResize()) TakeNewWindowSize();
  std::string out;
  RenderScreen(c.renderer, c.model, ModelTakeScrolls(c.model), out);
  if (!out.empty()) c.io->Write(out);
}

// ---- Ends -----------------------------------------------------------------------

[[noreturn]] static void FinishProgram(int status) {
  Console& c = TheConsole();
  if (c.io) c.io->Restore();
  std::fflush(stdout);
  if (!c.io) std::exit(status);  // the lines after the end are said at the exit
  for (const std::string& line : TakeLinesAfterTheEnd()) c.io->SayAfterRestoring(line);
  c.io->Exit(status);
  std::abort();  // not reached: Exit does not return
}

void EndProgram(int status) {
  PresentScreen();
  FinishProgram(status);
}

void EndProgramWithReport(int status, const std::string& report) {
  Console& c = TheConsole();
  PresentScreen();
  if (c.io) {
    // Plainly, in the terminal's own colours, where the cursor stands.
    c.io->Write("\x1b[0m" + report);
  } else {  // a run without screens: the line alone
    std::fwrite(report.data(), 1, report.size(), stdout);
  }
  FinishProgram(status);
}

// ---- Breaks ---------------------------------------------------------------------

void ActOnBreak() {
  Console& c = TheConsole();
  c.keys.clear();
  c.pending_scan = -1;
  c.break_marked = false;
  ExpectCanonicalBytes(c.decoder, 0);
  if (c.io) c.io->DiscardInput();
  ModelPutByte(c.model, '^');
  ModelPutByte(c.model, 'C');
  ModelLineEnd(c.model);
  EndProgram(255);
}

// What the terminal sent while the program wrote, decoded at once: a Ctrl-\ among it
// marks the break. Input that has ended counts as a break.
static void LookAhead(Console& c) {
  unsigned char bytes[256];
  int n = c.io->ReadAhead(bytes, sizeof bytes);
  if (n == kReadEnded) ActOnBreak();
  if (n > 0) TakeInput(bytes, n);
}

// Ctrl-Break is not queued behind other keys: a Ctrl-\ typed while the program
// writes or waits is acted on at the end of the next write, as a signal is.
void CheckBreak() {
  Console& c = TheConsole();
  if (!c.break_marked) {
    if (!c.io) return;
    if (!c.io->BreakSignalled()) {
      LookAhead(c);
      if (!c.break_marked) return;
    }
  }
  ActOnBreak();
}
