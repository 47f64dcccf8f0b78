// Console input: single keys, typed lines with their editing keys, typed numbers, the timed wait.

#include <chrono>
#include <cstdint>
#include <string>

#include "console/charset/char_sets.h"
#include "console/console_state.h"

// ---- Decoded input ------------------------------------------------------------------

// The background's answer, at set-up or later: when it changes how the terminal is
// drawn, the next frame draws every cell again.
static void TakeBackground(Console& c, const KeyEvent& k) {
  if (!TakeBackgroundAnswer(c.profile, k.values[0], k.values[1], k.values[2])) return;
  RendererUse(c.renderer, c.profile);
  RendererRedrawAll(c.renderer);
}

// The terminal shows any colour: from now on the PC's own.
static void TakeDirectColour(Console& c) {
  if (!TakeDirectColourAnswer(c.profile)) return;
  RendererUse(c.renderer, c.profile);
  RendererRedrawAll(c.renderer);
}

static void TakeEvents(const std::vector<KeyEvent>& events) {
  Console& c = TheConsole();
  bool modes_may_change = false;
  for (const KeyEvent& k : events) {
    switch (k.kind) {
      case EventKind::kKey:
        c.keys.push_back(k);
        break;
      case EventKind::kBreak:
        c.break_marked = true;
        break;
      case EventKind::kCursorReport:
        c.cursor_reported = true;
        ++c.cursor_reports;
        c.reported_col = k.values[0];
        c.reported_row = k.values[1];
        break;
      case EventKind::kBackground:
        TakeBackground(c, k);
        c.answered = true;
        modes_may_change = true;
        break;
      case EventKind::kCursorColour:
        // Asked once, before the program set a colour of its own: also an answer that
        // comes after that (a slow link) is the colour to give back.
        if (c.cursor_colour_told) break;
        c.cursor_colour_told = true;
        for (int i = 0; i < 3; ++i) c.cursor_colour_was[i] = k.values[i];
        modes_may_change = true;
        break;
      case EventKind::kDirectColour:
        TakeDirectColour(c);
        break;
      case EventKind::kKeyboardProtocol:
        c.keyboard_protocol = c.profile.ask_keyboard;
        c.answered = true;
        modes_may_change = true;
        break;
    }
  }
  if (modes_may_change && !c.setting_up) UpdateTerminalModes();
}

// The steps in front of the decoder: the bytes typed before the start cleaned, then
// typed bytes of the terminal's set made UTF-8.
void TakeInput(unsigned char* bytes, int n) {
  Console& c = TheConsole();
  std::vector<KeyEvent> decoded;
  CleanTypedBytes(c.decoder, bytes, static_cast<size_t>(n));
  if (c.profile.set == CharSet::kUtf8) {
    DecodeKeyBytes(c.decoder, bytes, static_cast<size_t>(n), decoded);
  } else {
    std::string utf8;
    TypedBytesToUtf8(c.profile.set, bytes, static_cast<size_t>(n), utf8);
    DecodeKeyBytes(c.decoder, reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), decoded);
  }
  TakeEvents(decoded);
}

void TakeInputTimeOut() {
  std::vector<KeyEvent> decoded;
  DecoderTimeOut(TheConsole().decoder, decoded);
  TakeEvents(decoded);
}

// ---- Keys -----------------------------------------------------------------------

// The next decoded key, reading the terminal when none is waiting. The screen is
// brought up to date before the program waits, so what it wrote is seen at once.
static KeyEvent NextKeyEvent() {
  Console& c = TheConsole();
  for (;;) {
    CheckBreak();
    if (!c.keys.empty()) {
      KeyEvent k = c.keys.front();
      c.keys.pop_front();
      return k;
    }
    PresentScreen();
    unsigned char bytes[256];
    int timeout = DecoderWaiting(c.decoder) ? DecoderWaitMs(c.decoder) : -1;
    int n = c.io ? c.io->Read(bytes, sizeof bytes, timeout) : kReadEnded;
    if (n == kReadEnded) {
      ActOnBreak();  // the terminal is gone: end as a break does, never spin
    } else if (n == kReadTimedOut) {
      TakeInputTimeOut();
    } else if (n > 0) {
      TakeInput(bytes, n);
    }
  }
}

int ReadKeystroke() {
  Console& c = TheConsole();
  CheckBreak();
  if (c.pending_scan >= 0) {
    int scan = c.pending_scan;
    c.pending_scan = -1;
    return scan;
  }
  KeyEvent k = NextKeyEvent();
  if (k.ch == 0) {
    c.pending_scan = k.scan;
    return 0;
  }
  return k.ch;
}

// ---- Typed lines ------------------------------------------------------------------

constexpr int kLineLimit = 126;

static void Echo(std::uint8_t ch) { ModelPutByte(TheConsole().model, ch); }

// Takes the last echoed character off the screen.
static void EraseEcho() { ModelEraseBack(TheConsole().model); }

// Ctrl-D: the character the buffer still holds at the next position, if it is printable.
static bool RecallOne(int& length) {
  Console& c = TheConsole();
  if (length >= kLineLimit || c.line_buffer[length] < 32) return false;
  Echo(c.line_buffer[length]);
  ++length;
  return true;
}

std::string ReadTypedLine() {
  Console& c = TheConsole();
  c.pending_scan = -1;  // a scan code ReadKeystroke still owed is dropped
  int length = 0;
  for (;;) {
    KeyEvent k = NextKeyEvent();
    if (k.ch == 0) continue;  // keys without a character do nothing here
    switch (k.ch) {
      case 13:
        c.line_buffer[length] = 13;
        c.line_buffer[length + 1] = 10;
        WriteLineEnd();
        return std::string(reinterpret_cast<const char*>(c.line_buffer), static_cast<size_t>(length));
      case 8:
      case 19:  // Ctrl-S
        if (length > 0) {
          --length;
          EraseEcho();
        }
        break;
      case 27:
      case 1:  // Ctrl-A
        while (length > 0) {
          --length;
          EraseEcho();
        }
        break;
      case 4:  // Ctrl-D
        RecallOne(length);
        break;
      case 6:  // Ctrl-F
        while (RecallOne(length)) {}
        break;
      default:
        if (k.ch >= 32 && length < kLineLimit) {
          c.line_buffer[length++] = k.ch;
          Echo(k.ch);
        }
        break;
    }
    CheckBreak();
  }
}

// ---- Typed numbers ------------------------------------------------------------------

// "+12", "-5", "$1F", "-$10": a signed 32-bit value; hexadecimal is taken as 32 bits.
static bool ParseNumber(const std::string& s, std::int32_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = i < s.size() && s[i] == '$';
  if (hex) ++i;
  if (i == s.size()) return false;
  std::uint64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    char ch = s[i];
    int digit;
    if (ch >= '0' && ch <= '9') digit = ch - '0';
    else if (hex && ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
    else if (hex && ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
    else return false;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    if (magnitude > 0xFFFFFFFFull) return false;
  }
  std::int64_t v;
  if (hex) {
    v = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
  } else {
    v = static_cast<std::int64_t>(magnitude);
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

bool ReadTypedNumber(std::int32_t& value) {
  for (;;) {
    std::string line = ReadTypedLine();
    size_t start = 0;
    while (start < line.size() && static_cast<unsigned char>(line[start]) <= 32) ++start;
    if (start == line.size()) continue;  // blank lines: wait for the number
    size_t end = start;
    while (end < line.size() && static_cast<unsigned char>(line[end]) > 32 && end - start < 32) ++end;
    return ParseNumber(line.substr(start, end - start), value);
  }
}

// A resize during the wait is drawn when it happens, and the wait goes on.
void WaitMilliseconds(int ms) {
  using Clock = std::chrono::steady_clock;
  Console& c = TheConsole();
  PresentScreen();
  if (!c.io) return;
  // What cuts the wait short is acted on at once and the wait goes on: a resize, and
  // the terminal's late answer about its background (both draw the screen again).
  // Keys typed meanwhile stay queued, a Ctrl-\ marked for the next write or read.
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  for (std::chrono::milliseconds::rep left = ms; left > 0;
       left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()) {
    const bool cut_short = c.io->Sleep(static_cast<int>(left));
    unsigned char bytes[256];
    const int n = c.io->ReadAhead(bytes, sizeof bytes);
    if (n > 0) TakeInput(bytes, n);
    if (c.io->TakeResize()) TakeNewWindowSize();
    PresentScreen();
    if (!cut_short) return;
  }
}
