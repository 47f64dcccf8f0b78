// The console services both programs use: set-up and ends, coloured text at the
// cursor, clearing, cursor placement, single keys and typed lines, the timed wait.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "console/terminal/terminal_profile.h"
#include "console/text.h"

struct ColourCodeTable;
struct ConsoleIo;
struct ScreenModel;

// ---- Set-up and ends ----------------------------------------------------------

// What a program hands the console once, at start.
struct ConsoleSetup {
  const char* program = "";                       // its name, for messages
  const ColourCodeTable* colour_codes = nullptr;  // its colour-code table; nullptr: no codes
  bool on_black = false;                          // --on-black: on black whatever the terminal says
  bool terminal_palette = false;                  // --terminal-palette: the terminal's own colours
};

// Sets up the console on the process's terminal: raw mode, the terminal's profile
// (TERM, the locale, COLORFGBG and the set-up's on_black), window size, start-up
// cursor position and background, attribute light grey. Without a terminal on
// standard input and output: "<program>: needs a terminal" on standard error and exit
// status 1, nothing drawn; the same, naming TERM, on a terminal that cannot place its
// cursor (TERM=dumb).
void SetUpConsole(const ConsoleSetup& setup);
// The same on any ConsoleIo, for a terminal of the given profile (which has the last
// word over the set-up's on_black).
void SetUpConsoleWith(ConsoleIo& io, const ConsoleSetup& setup, const TerminalProfile& profile = {});

// Brings the terminal up to date, restores it and ends the program with the status
// (through the ConsoleIo's Exit).
[[noreturn]] void EndProgram(int status);

// Lines for standard error once the program has ended and the terminal is the shell's
// again, so that they stay below its last screen: the console's end says them, in the
// order kept, after it restores the terminal; a program that ends without the console
// (never set up, or without screens) says them at its exit. A line already kept is
// kept once; "" is none.
void SayAfterTheEnd(const std::string& line);
// A line kept so that no longer holds: it is not said.
void TakeBackFromTheEnd(const std::string& line);
// The lines kept and not yet said, handed over: the end does not say them then.
std::vector<std::string> TakeLinesAfterTheEnd();

// The screen as the program sees it.
const ScreenModel& ConsoleScreen();

// Brings the terminal up to date with the screen now. Reads, waits and ends do it themselves.
void PresentScreen();

// ---- Output ---------------------------------------------------------------------

void SetColour(int n);  // 16 and above: low four bits, blinking
void WriteText(const std::string& text);
void WriteLineEnd();
void ClearWindow();
void PlaceCursor(int col, int row);  // outside the window: ignored

// ---- Input ----------------------------------------------------------------------

// One key, no echo. A key without a character gives 0, then its scan code on the next call.
int ReadKeystroke();
// One typed line with echo and the line editing keys; at most 126 characters.
std::string ReadTypedLine();
// A whole number typed on a line; false when what was typed is not one.
bool ReadTypedNumber(std::int32_t& value);
void WaitMilliseconds(int ms);

// ---- Waits for the world outside ----------------------------------------------------

// True once the console is set up on a terminal.
bool ConsoleIsUp();
// How long a wait for another program goes untold, on the screen or on standard
// error: long enough that the waits every change has (a moment's) say nothing.
constexpr int kUntoldWaitMs = 400;
// Waits until `done` gives true, looking at it every moment; the screen is kept up to
// date, and Ctrl-\, Ctrl-C or a signal that ends the program end the wait as a break
// does (keys typed meanwhile stay queued). A wait longer than a moment shows `note`
// (colour codes and all) on the window's last row, which is put back once it is over.
void WaitWithNote(const std::function<bool()>& done, const std::string& note);
