// The one console of a program: the screen model, the renderer's view of the
// terminal, the key decoder and what it has decoded but not yet handed out.
#pragma once

#include <deque>

#include "console/console_io.h"
#include "console/key_decoder.h"
#include "console/renderer.h"
#include "console/screen_model.h"
#include "console/services.h"

struct Console {
  ConsoleIo* io = nullptr;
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
