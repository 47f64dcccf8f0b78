// The one console of a program: the screen model, the renderer's view of the
// terminal, the key decoder and what it has decoded but not yet handed out.
#pragma once

#include <deque>

#include "console/colour_writer.h"
#include "console/console_io.h"
#include "console/console_services.h"
#include "console/key_decoder.h"
#include "console/renderer.h"
#include "console/screen_model.h"

struct Console {
  ConsoleIo* io = nullptr;
  ConsoleSetup setup;
  const ColourCodeTable* colour_codes = nullptr;  // the running program's, from the set-up
  ScreenModel model;
  Renderer renderer;
  KeyDecoder decoder;
  std::deque<KeyEvent> keys;
  int pending_scan = -1;             // the scan code ReadKeystroke owes after a zero
  bool break_marked = false;         // Ctrl-\ arrived among the keys
  unsigned char line_buffer[128] = {};  // the last line typed stays for Ctrl-D and Ctrl-F
  ProgramEndHook end_hook = nullptr;
};

Console& TheConsole();

// WriteText on a slice of a text, without making a copy of it.
void WriteTextBytes(const char* bytes, size_t n);

// Acts on a pending break: "^C", a line end and exit status 255.
void CheckBreak();
[[noreturn]] void ActOnBreak();

// Shows the screen, then `report` plainly where the cursor stands, restores the
// terminal and exits with the status (the run-time error's way out).
[[noreturn]] void EndProgramWithReport(int status, const Text& report);
