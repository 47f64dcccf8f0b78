// Console set-up, program ends and breaks.

#include <cstdio>
#include <cstdlib>

#include "console/console_state.h"
#include "console/terminal_io.h"

Console& TheConsole() {
  static Console console;
  return console;
}

const ScreenModel& ConsoleScreen() { return TheConsole().model; }

// ---- Set-up ---------------------------------------------------------------------

void SetUpConsoleWith(ConsoleIo& io, const ConsoleSetup& setup) {
  Console& c = TheConsole();
  ProgramEndHook hook = c.end_hook;
  c = Console{};
  c.end_hook = hook;
  c.io = &io;
  c.setup = setup;
  c.colour_codes = setup.colour_codes;
  int cols = 80, rows = 25, col = 1, row = 1;
  io.WindowSize(cols, rows);
  io.CursorPosition(col, row);
  ModelReset(c.model, cols, rows, col, row);
  RendererReset(c.renderer, cols, rows, c.model.col, c.model.row);
}

void SetUpConsole(const ConsoleSetup& setup) { SetUpConsoleWith(OpenTerminalIo(), setup); }

void SetProgramEndHook(ProgramEndHook hook) { TheConsole().end_hook = hook; }

// ---- The screen on the terminal ---------------------------------------------------

void PresentScreen() {
  Console& c = TheConsole();
  if (!c.io) return;
  if (c.io->TakeResize()) {
    int cols = c.model.cols, rows = c.model.rows;
    c.io->WindowSize(cols, rows);
    if (cols != c.model.cols || rows != c.model.rows) ModelResize(c.model, cols, rows);
    c.renderer.cols = 0;  // what the terminal shows now is not known: draw it all again
  }
  std::string out;
  RenderScreen(c.renderer, c.model, out);
  if (!out.empty()) c.io->Write(out);
}

// ---- Ends -----------------------------------------------------------------------

static void FinishProgram(int status) {
  Console& c = TheConsole();
  if (c.io) c.io->Restore();
  std::fflush(stdout);
  if (c.end_hook) c.end_hook(status);
  std::exit(status);
}

void EndProgram(int status) {
  PresentScreen();
  FinishProgram(status);
  std::abort();  // not reached: FinishProgram exits or the hook throws
}

void EndProgramWithReport(int status, const Text& report) {
  Console& c = TheConsole();
  PresentScreen();
  if (c.io) {
    c.io->Write(report);
  } else {
    std::fwrite(report.data(), 1, report.size(), stdout);
  }
  FinishProgram(status);
  std::abort();
}

// ---- Breaks ---------------------------------------------------------------------

void ActOnBreak() {
  Console& c = TheConsole();
  c.keys.clear();
  c.pending_scan = -1;
  c.break_marked = false;
  if (c.io) c.io->DiscardInput();
  ModelPutByte(c.model, '^');
  ModelPutByte(c.model, 'C');
  ModelLineEnd(c.model);
  EndProgram(255);
}

// Ctrl-Break is not queued behind other keys: a Ctrl-\ typed while the program
// writes or waits is acted on at the end of the next write, as a signal is.
void CheckBreak() {
  Console& c = TheConsole();
  if (c.break_marked || (c.io && (c.io->BreakSignalled() || c.io->BreakKeyWaiting()))) ActOnBreak();
}
