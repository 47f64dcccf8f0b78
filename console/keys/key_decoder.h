// The keyboard decoder turns the bytes a terminal sends into PC key values: a
// character, or for a key without one (arrows, function keys...) a zero and a scan code.
//
// The terminal's answers to the console's start-up questions (where the cursor is,
// what colour the background has, whether it shows any colour, whether it speaks the
// progressive keyboard protocol) come in the same stream, so they are events too, and
// so is Ctrl-Break.
//
// Where the progressive keyboard protocol is on, Esc and the keys with Ctrl or Alt
// come as CSI code ; modifiers u, which no other key shares: Esc acts at once.
//
// It is a plain state machine fed any slices of the byte stream; a sequence split
// across reads decodes the same. An unknown or malformed escape sequence is
// swallowed whole. A lone Esc is only known as such when no byte follows it in time:
// the caller then calls DecoderTimeOut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/charset/utf8.h"

enum class EventKind : std::uint8_t {
  kKey,               // ch, or scan when ch is 0
  kBreak,             // Ctrl-\, the PC's Ctrl-Break
  kCursorReport,      // the answer to ESC [ 6 n: col and row
  kBackground,        // the answer to OSC 11 ?: red, green and blue, 0 to 65535 each
  kCursorColour,      // the answer to OSC 12 ?: the same for the cursor's colour
  kDirectColour,      // the answer to XTGETTCAP "RGB": it shows any colour
  kKeyboardProtocol,  // the answer to CSI ? u: the protocol's flags in force, values[0]
};

struct KeyEvent {
  std::uint8_t ch;    // the character, or 0 for a key that has only a scan code
  std::uint8_t scan;  // the scan code when ch is 0
  EventKind kind = EventKind::kKey;
  std::uint16_t values[3] = {};  // a report's numbers, as the kind says
  bool operator==(const KeyEvent&) const = default;
};

// The byte of Ctrl-\ on every terminal.
constexpr std::uint8_t kBreakByte = 0x1C;

// How long a lone Esc waits for the rest of a sequence.
constexpr int kEscapeWaitMs = 30;
// The same where the progressive keyboard protocol is on: an Esc byte is then never a
// key of its own, only a sequence's start that a slow link cut in two (or a key typed
// before the terminal took the protocol).
constexpr int kProtocolSequenceWaitMs = 1000;

struct KeyDecoder {
  enum class State {
    kGround,
    kEscape,
    kEscapeEscape,
    kCsi,
    kCsiBracket,
    kSs3,
    kOsc,
    kOscEscape,
    kDcs,
    kDcsEscape,
    kUtf8
  } state = State::kGround;
  char params[40] = {};  // parameter bytes of a control sequence, or an OSC string
  int param_len = 0;
  bool malformed = false;  // intermediate bytes or too many parameters: swallow
  bool alt = false;        // the sequence came after an Esc of its own: Alt with the key
  Utf8Decoder utf8;        // a typed character of more than one byte
  // Set while the cursor position is asked for: the next ESC [ row ; col R is the
  // answer, not Shift/Ctrl/Alt-F3, which has the same form.
  // How many such answers are still to come (the start-up's questions may end with two).
  int expect_cursor_report = 0;
  // Set while whether the terminal shows any colour is asked: ESC P starts its answer,
  // a device control string, not Alt-Shift-P. The last cursor answer awaited, which
  // comes after it, ends it too.
  bool expect_capability_answer = false;
  // The progressive keyboard protocol is on: CSI P, Q, R and S with nothing more are
  // F1 to F4 (st sends CSI P for Delete, and speaks no such protocol).
  bool progressive_keys = false;
  int canonical_bytes = 0;  // typed bytes still to come that canonical mode has seen
};

// ---- Typed bytes ------------------------------------------------------------------

// The next `count` typed bytes were typed before the program took the terminal: its
// canonical mode turned their Enter into a line feed (ICRNL).
void ExpectCanonicalBytes(KeyDecoder& d, int count);

// Typed bytes as the keys sent them, before anything else reads them: a line feed
// among the canonical bytes is the Enter key again (in raw mode Enter is a carriage
// return, and a line feed is Ctrl-J).
void CleanTypedBytes(KeyDecoder& d, unsigned char* bytes, size_t n);

// ---- Decoding -----------------------------------------------------------------------

void DecodeKeyBytes(KeyDecoder& d, const unsigned char* bytes, size_t n, std::vector<KeyEvent>& out);

// True while the decoder holds the start of a sequence and waits for more bytes.
bool DecoderWaiting(const KeyDecoder& d);
// How long it waits for them before DecoderTimeOut.
int DecoderWaitMs(const KeyDecoder& d);

// No byte came in time: a lone Esc is the Esc key; a cut-off sequence is dropped.
void DecoderTimeOut(KeyDecoder& d, std::vector<KeyEvent>& out);

// True for every value the decoder can produce.
bool IsKnownKeyEvent(const KeyEvent& k);
