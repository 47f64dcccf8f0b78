// The one console of a program: the terminal's profile, the screen model, the
// renderer's view of the terminal, the key decoder, what it has decoded but not yet
// handed out, and the terminal's answer to the cursor question.
#pragma once

#include <deque>

#include "console/colour_writer.h"
#include "console/console_services.h"
#include "console/keys/key_decoder.h"
#include "console/render/renderer.h"
#include "console/screen/screen_model.h"
#include "console/terminal/console_io.h"

struct Console {
  ConsoleIo* io = nullptr;
  ConsoleSetup setup;
  const ColourCodeTable* colour_codes = nullptr;  // the running program's, from the set-up
  TerminalProfile profile;                        // what the terminal is, decided at set-up
  ScreenModel model;
  Renderer renderer;
  KeyDecoder decoder;
  std::deque<KeyEvent> keys;
  int pending_scan = -1;         // the scan code ReadKeystroke owes after a zero
  bool break_marked = false;     // Ctrl-\ arrived among the keys
  int cursor_reports = 0;        // the terminal's answers to the cursor question
  bool cursor_reported = false;  // the terminal told where its cursor is:
  int reported_col = 1;
  int reported_row = 1;
  bool keyboard_protocol = false;   // it answered the progressive keyboard protocol's question
  bool answered = false;            // it answered one besides the cursor's: it reads control strings whole
  bool setting_up = false;          // the start-up questions are still out: no mode is set yet
  bool cursor_colour_told = false;  // the cursor's colour before the program set one:
  std::uint16_t cursor_colour_was[3] = {};
  bool cursor_coloured = false;         // the modes set on the terminal: a cursor colour,
  bool keys_pushed = false;             // the protocol's flags pushed
  unsigned char line_buffer[128] = {};  // the last line typed stays for Ctrl-D and Ctrl-F
};

Console& TheConsole();

// Bytes from the terminal through the key decoder (which may clean them in place):
// keys are queued, Ctrl-Break is marked, the terminal's answers are noted.
void TakeInput(unsigned char* bytes, int n);
// No byte came in time: a lone Esc is the Esc key.
void TakeInputTimeOut();

// The terminal's modes brought in line with what the console knows of it: the cursor
// coloured while a light terminal is drawn on black, the keyboard protocol's flags
// pushed where it answered; each given back at every way out.
void UpdateTerminalModes();

// WriteText on a slice of a text, without making a copy of it.
void WriteTextBytes(const char* bytes, size_t n);

// The window's size again after a resize (or a stop): the screen is drawn whole again.
void TakeNewWindowSize();

// Acts on a pending break: "^C", a line end and exit status 255.
void CheckBreak();
[[noreturn]] void ActOnBreak();

// Shows the screen, then `report` plainly where the cursor stands, restores the
// terminal and exits with the status (the run-time error's way out).
[[noreturn]] void EndProgramWithReport(int status, const std::string& report);
