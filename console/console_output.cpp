// Console set-up, output and program ends.

#include <cstdio>
#include <cstdlib>

#include "console/console_state.h"
#include "console/terminal_io.h"

Console& TheConsole() {
  static Console console;
  return console;
}

const ScreenModel& ConsoleScreen() { return TheConsole().model; }

// ---- Set-up and ends ------------------------------------------------------------

void SetUpConsoleWith(ConsoleIo& io) {
  Console& c = TheConsole();
  ProgramEndHook hook = c.end_hook;
  c = Console{};
  c.end_hook = hook;
  c.io = &io;
  int cols = 80, rows = 25, col = 1, row = 1;
  io.WindowSize(cols, rows);
  io.CursorPosition(col, row);
  ModelReset(c.model, cols, rows, col, row);
  RendererReset(c.renderer, cols, rows, c.model.col, c.model.row);
}

void SetUpConsole() { SetUpConsoleWith(OpenTerminalIo()); }

void SetProgramEndHook(ProgramEndHook hook) { TheConsole().end_hook = hook; }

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

// ---- Output ---------------------------------------------------------------------

void SetColour(int n) { ModelSetColour(TheConsole().model, n); }

void WriteTextBytes(const char* bytes, size_t n) {
  Console& c = TheConsole();
  for (const char* p = bytes; p != bytes + n; ++p) {
    std::uint8_t b = static_cast<std::uint8_t>(*p);
    if (b == 7) {
      // The bell rings with the screen as it stands at that moment.
      PresentScreen();
      if (c.io) c.io->Write("\a");
      continue;
    }
    ModelPutByte(c.model, b);
  }
  CheckBreak();
}

void WriteText(const Text& text) { WriteTextBytes(text.data(), text.size()); }

void WriteLineEnd() {
  ModelLineEnd(TheConsole().model);
  CheckBreak();
}

void ClearWindow() { ModelClear(TheConsole().model); }

void PlaceCursor(int col, int row) { ModelPlaceCursor(TheConsole().model, col, row); }

// ---- Run-time errors --------------------------------------------------------------

void RunTimeError(int number, const Here& where) {
  Console& c = TheConsole();
  // The report goes out plainly, in the terminal's own colours, where the cursor stands.
  Text report = "\x1b[0m" + RunTimeErrorText(number, where);
  PresentScreen();
  if (c.io) {
    c.io->Write(report);
  } else {
    std::fwrite(report.data(), 1, report.size(), stdout);
  }
  FinishProgram(number);
  std::abort();
}
