// The colour-code writer on the screen model, with either program's code table, in
// any window (the screen stays 80 by 25 in it), speaking any character set with bright
// colours as such or as bold, on a dark or a light background that a late answer may
// change, whose erases may keep the default background, fed any texts between clears,
// cursor placements, colour changes, resizes and redraws. After every step the model
// keeps its cursor inside the screen and never gains a background; a text that fits
// shows exactly its bytes without the codes, each in the colour in force; and what
// reaches the terminal is only glyphs and the renderer's own sequences, with nothing
// more to send once drawn.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/colour_writer.h"
#include "console/console_services.h"
#include "console/files/file_services.h"
#include "console/run_time_error.h"
#include "editor/colour_codes.h"
#include "installer/colour_codes.h"
#include "tests/hardening/renderer_output.h"
#include "tests/support/scripted_io.h"

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void RequireModelSound(const ScreenModel& m) {
  Require(m.cells.size() == static_cast<size_t>(m.cols) * m.rows, "cells do not fill the screen");
  Require(m.col >= 1 && m.col <= m.cols && m.row >= 1 && m.row <= m.rows, "cursor outside the screen");
  Require((m.attr & 0x70) == 0, "the attribute gained a background");
}

// Cells only take the attribute in force, so looking at them once at the end is enough.
void RequireNoBackground(const ScreenModel& m) {
  for (const ScreenCell& c : m.cells) Require((c.attr & 0x70) == 0, "a cell gained a background");
}

TerminalProfile g_profile;

void RequireCleanOutput(ScriptedIo& io) {
  std::string problem = ForeignOutput(io.output, {io.cols, io.rows, false, g_profile.set, g_profile.bold_brights});
  if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
  Require(problem.empty(), "foreign bytes sent to the terminal");
  io.output.clear();
}

std::uint8_t AfterSetColour(std::uint8_t attr, int n) {
  std::uint8_t background = attr & 0x70;
  if (n & 0xF0) return static_cast<std::uint8_t>(background | (n & 0x0F) | 0x80);
  return static_cast<std::uint8_t>(background | (n & 0x0F));
}

struct Shown {
  std::string bytes;
  std::string attrs;
  std::uint8_t final_attr;
};

// What the text shows: every backtick with a code character of the table is taken
// out and changes the colour; every other byte is a cell.
Shown ExpectedCells(const std::string& text, const ColourCodeTable& table, std::uint8_t attr) {
  Shown s;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (text[i] == '`' && i + 1 < text.size() && table.colour[next] >= 0) {
      attr = AfterSetColour(attr, table.colour[next]);
      ++i;
      continue;
    }
    s.bytes += text[i];
    s.attrs += static_cast<char>(attr);
  }
  s.final_attr = attr;
  return s;
}

bool HasCursorControls(const std::string& text) {
  return text.find_first_of(std::string("\a\b\n\r", 4)) != std::string::npos;
}

// A text without the bytes that move the cursor, with room before the window's end:
// cell for cell what it must show, and where the cursor is left.
void CheckWrittenText(const std::string& text, const ColourCodeTable& table, bool line_end, std::uint8_t attr, int col,
                      int row) {
  const ScreenModel& m = ConsoleScreen();
  Shown s = ExpectedCells(text, table, attr);
  long start = static_cast<long>(row - 1) * m.cols + (col - 1);
  long end = start + static_cast<long>(s.bytes.size());
  if (HasCursorControls(text) || end >= static_cast<long>(m.cells.size()) - (line_end ? m.cols : 0)) return;
  for (size_t i = 0; i < s.bytes.size(); ++i) {
    const ScreenCell& c = m.cells[static_cast<size_t>(start) + i];
    Require(c.known && c.byte == static_cast<std::uint8_t>(s.bytes[i]), "a cell shows another byte");
    Require(c.attr == static_cast<std::uint8_t>(s.attrs[i]), "a cell has another colour");
  }
  Require(m.attr == s.final_attr, "the colour in force is not the last code's");
  long cursor = line_end ? (end / m.cols + 1) * m.cols : end;
  Require(m.row == cursor / m.cols + 1 && m.col == cursor % m.cols + 1, "the cursor is not after the text");
}

void WriteStep(FuzzedDataProvider& fdp, const ColourCodeTable& table, bool line_end) {
  std::string text = fdp.ConsumeRandomLengthString(300);
  const ScreenModel& m = ConsoleScreen();
  std::uint8_t attr = m.attr;
  int col = m.col, row = m.row;
  if (line_end) WriteColourLine(text);
  else WriteColour(text);
  CheckWrittenText(text, table, line_end, attr, col, row);
}

// A redraw sends only glyphs and known sequences; a second one has nothing to send.
void RedrawStep(ScriptedIo& io) {
  PresentScreen();
  RequireCleanOutput(io);
  PresentScreen();
  Require(io.output.empty(), "a second redraw sent bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  ScriptedIo io;
  bool installer = fdp.ConsumeBool();
  const ColourCodeTable& table = installer ? kInstallerColourCodes : kEditorColourCodes;
  io.cols = fdp.ConsumeIntegralInRange(1, 160);
  io.rows = fdp.ConsumeIntegralInRange(1, 60);
  io.start_col = fdp.ConsumeIntegralInRange(1, io.cols);
  io.start_row = fdp.ConsumeIntegralInRange(1, io.rows);
  const CharSet set = static_cast<CharSet>(fdp.ConsumeIntegralInRange(0, static_cast<int>(CharSet::kCp437)));
  g_profile = DecideTerminalProfile({.locale_set = set});
  g_profile.bold_brights = fdp.ConsumeBool();      // as on a terminal of eight colours
  g_profile.on_black = fdp.ConsumeBool();          // as COLORFGBG may say
  g_profile.background_erase = fdp.ConsumeBool();  // as TERM says
  if (fdp.ConsumeBool()) io.background_answer = "rgb:ffff/ffff/ffff";
  SetUpConsoleWith(io, {installer ? "wdkins" : "wdkedit", &table}, g_profile);

  while (fdp.remaining_bytes() > 0) {
    switch (fdp.ConsumeIntegralInRange(0, 7)) {
      case 0:
        WriteStep(fdp, table, false);
        break;
      case 1:
        WriteStep(fdp, table, true);
        break;
      case 2:
        ClearWindow();
        break;
      case 3:
        PlaceCursor(fdp.ConsumeIntegralInRange(-2, 82), fdp.ConsumeIntegralInRange(-2, 27));
        break;
      case 4:
        SetColour(fdp.ConsumeIntegralInRange(0, 255));
        break;
      case 5:
        RedrawStep(io);
        break;
      case 6:
        io.cols = fdp.ConsumeIntegralInRange(1, 160);
        io.rows = fdp.ConsumeIntegralInRange(1, 60);
        io.resized = true;
        RedrawStep(io);
        break;
      case 7:
        // A background answer that comes late, taken while the program writes.
        io.answers += fdp.ConsumeBool() ? "\x1b]11;rgb:ffff/ffff/ffff\x07" : "\x1b]11;rgb:0000/0000/0000\x07";
        break;
    }
    RequireModelSound(ConsoleScreen());
    RequireCleanOutput(io);  // a bell in a text redraws at once
  }
  RedrawStep(io);
  RequireNoBackground(ConsoleScreen());
  return 0;
}
