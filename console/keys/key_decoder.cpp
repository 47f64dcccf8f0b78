// Key decoding: the sequences of every terminal family (xterm and the terminals that
// follow it, rxvt, st, PuTTY, the Linux console, tmux and GNU screen passing them on)
// to PC scan codes, all of them whatever TERM says; UTF-8 to code page 437; and the
// terminal's answers to the start-up questions.

#include "console/keys/key_decoder.h"

#include <cstdlib>
#include <iterator>

#include "console/charset/cp437.h"

namespace {

// ---- Scan code tables --------------------------------------------------------

enum Modifier { kPlain, kShift, kCtrl, kAlt };

enum NamedKey {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kNoKey
};

// Scan codes by key, then plain, shift, ctrl, alt.
const std::uint8_t kScanCodes[kNoKey][4] = {
    {72, 72, 141, 152},   {80, 80, 145, 160},   {75, 75, 115, 155}, {77, 77, 116, 157}, {71, 71, 119, 151},
    {79, 79, 117, 159},   {73, 73, 132, 153},   {81, 81, 118, 161}, {82, 82, 146, 162}, {83, 83, 147, 163},
    {59, 84, 94, 104},    {60, 85, 95, 105},    {61, 86, 96, 106},  {62, 87, 97, 107},  {63, 88, 98, 108},
    {64, 89, 99, 109},    {65, 90, 100, 110},   {66, 91, 101, 111}, {67, 92, 102, 112}, {68, 93, 103, 113},
    {133, 135, 137, 139}, {134, 136, 138, 140},
};

// Alt with a letter gives the letter key's scan code.
const std::uint8_t kAltLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                         49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

constexpr std::uint8_t kShiftTabScan = 15;
constexpr std::uint8_t kCtrlSpaceScan = 3;

// xterm's modifier parameter is 1 + a bit set: 1 shift, 2 alt, 4 ctrl.
Modifier ModifierFromParam(long m) {
  if (m < 2 || m > 16) return kPlain;
  long bits = m - 1;
  if (bits & 4) return kCtrl;
  if (bits & 2) return kAlt;
  return kShift;
}

// The VT keys by number (ESC [ n ~). Above 24 they are rxvt's and the Linux
// console's shifted function keys (F13 to F20 on a VT: Shift-F3 to Shift-F10 there);
// 23 and 24 are F11 and F12, as xterm sends them, which those two also send for
// Shift-F1 and Shift-F2.
NamedKey KeyFromTilde(long n, Modifier& implied) {
  implied = kPlain;
  switch (n) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kIns;
    case 3:
      return kDel;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPgUp;
    case 6:
      return kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<NamedKey>(kF1 + (n - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<NamedKey>(kF6 + (n - 17));
    case 23:
      return kF11;
    case 24:
      return kF12;
    default:
      break;
  }
  static const std::uint8_t kShifted[][2] = {{25, kF3}, {26, kF4}, {28, kF5}, {29, kF6},
                                             {31, kF7}, {32, kF8}, {33, kF9}, {34, kF10}};
  for (const auto& k : kShifted) {
    if (n != k[0]) continue;
    implied = kShift;
    return static_cast<NamedKey>(k[1]);
  }
  return kNoKey;
}

NamedKey KeyFromFinal(char f) {
  switch (f) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'P':
      return kF1;
    case 'Q':
      return kF2;
    case 'R':
      return kF3;
    case 'S':
      return kF4;
    default:
      return kNoKey;
  }
}

// Where a key comes with two modifiers the PC has no code for both: Ctrl wins, then
// Alt, as with xterm's parameter.
Modifier WinningModifier(Modifier a, Modifier b) {
  if (a == kCtrl || b == kCtrl) return kCtrl;
  if (a == kAlt || b == kAlt) return kAlt;
  return a == kShift || b == kShift ? kShift : kPlain;
}

// st's keys while its keypad is not in application mode: the editing keys send the
// terminal's own editing commands. By final byte and parameter (-1: none).
struct StKey {
  char final_byte;
  long param;
  NamedKey key;
  Modifier mod;
};
const StKey kStKeys[] = {
    {'P', -1, kDel, kPlain}, {'M', -1, kDel, kCtrl},  {'K', 2, kDel, kShift},
    {'h', 4, kIns, kPlain},  {'L', -1, kIns, kCtrl},  {'l', 4, kIns, kShift},
    {'J', -1, kEnd, kCtrl},  {'K', -1, kEnd, kShift}, {'J', 2, kHome, kShift},
};

// rxvt's arrows by the final byte a to d: ESC [ a with Shift, ESC O a with Ctrl.
const NamedKey kRxvtArrows[] = {kUp, kDown, kRight, kLeft};

void Emit(std::vector<KeyEvent>& out, std::uint8_t ch) { out.push_back({ch, 0}); }

void EmitKey(std::vector<KeyEvent>& out, NamedKey key, Modifier mod) {
  if (key != kNoKey) out.push_back({0, kScanCodes[key][mod]});
}

// ---- Sequences ----------------------------------------------------------------

// Splits "a;b" into at most two numbers; false for private or odd forms ("?1", "<0").
bool ParseParams(const KeyDecoder& d, long& p1, long& p2) {
  p1 = -1;
  p2 = -1;
  long* target = &p1;
  long value = -1;
  for (int i = 0; i < d.param_len; ++i) {
    char c = d.params[i];
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 9999) return false;
    } else if (c == ';') {
      if (target == &p2) return false;
      *target = value;
      target = &p2;
      value = -1;
    } else {
      return false;
    }
  }
  *target = value;
  return true;
}

// rxvt's modifier forms of the VT keys: ESC [ n ^ with Ctrl, $ with Shift, @ with both.
Modifier RxvtModifier(char final_byte) {
  switch (final_byte) {
    case '^':
      return kCtrl;
    case '$':
      return kShift;
    case '@':
      return kCtrl;
    default:
      return kPlain;
  }
}

bool IsRxvtModifier(char final_byte) { return final_byte == '^' || final_byte == '$' || final_byte == '@'; }

// ---- The progressive keyboard protocol ------------------------------------------------

void FinishAlt(std::uint8_t b, std::vector<KeyEvent>& out);

// "code[:alternates][;modifiers[:event][;text]]": the key's code and its modifiers
// (1 + bits: 1 Shift, 2 Alt, 4 Ctrl; the others, Super and the locks, count for
// nothing here). False for any other form.
bool ParseProtocolKey(const KeyDecoder& d, long& code, long& modifiers) {
  long fields[2] = {-1, 1};
  int field = 0;
  bool in_first_part = true;  // of the field, before any ':'
  long value = -1;
  for (int i = 0; i <= d.param_len; ++i) {
    const char c = i < d.param_len ? d.params[i] : ';';
    if (c >= '0' && c <= '9') {
      if (in_first_part) value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 1114111) return false;
    } else if (c == ':') {
      in_first_part = false;
    } else if (c == ';') {
      if (field < 2 && value >= 0) fields[field] = value;
      ++field;
      in_first_part = true;
      value = -1;
    } else {
      return false;
    }
  }
  code = fields[0];
  modifiers = fields[1];
  return code >= 0;
}

// What Ctrl makes of a key of the main keyboard, as a terminal without the protocol
// sends it: a control byte, or the character itself where there is none.
void EmitCtrl(long code, std::vector<KeyEvent>& out) {
  if (code >= 'a' && code <= 'z') return Emit(out, static_cast<std::uint8_t>(code - 'a' + 1));
  if (code >= 'A' && code <= 'Z') return Emit(out, static_cast<std::uint8_t>(code - 'A' + 1));
  switch (code) {
    case ' ':
    case '@':
    case '2':
      return out.push_back({0, kCtrlSpaceScan});
    case '[':
    case '3':
      return Emit(out, 27);
    case '\\':
    case '4':
      return out.push_back({0, 0, EventKind::kBreak});
    case ']':
    case '5':
      return Emit(out, 29);
    case '^':
    case '6':
      return Emit(out, 30);
    case '_':
    case '-':
    case '7':
      return Emit(out, 31);
    default:
      return Emit(out, static_cast<std::uint8_t>(code));
  }
}

// The keypad's own codes, 57399 (0) to 57426 (Delete): its characters, then its
// editing keys by the named key they stand for.
void EmitKeypad(long code, Modifier mod, std::vector<KeyEvent>& out) {
  static const char kCharacters[] = "0123456789./*-+\r=,";
  static const NamedKey kEditing[] = {kLeft, kRight, kUp, kDown, kPgUp, kPgDn, kHome, kEnd, kIns, kDel};
  const long at = code - 57399;
  if (at < static_cast<long>(sizeof kCharacters - 1)) return Emit(out, static_cast<std::uint8_t>(kCharacters[at]));
  const long key = at - static_cast<long>(sizeof kCharacters - 1);
  if (key < static_cast<long>(std::size(kEditing))) EmitKey(out, kEditing[key], mod);
}

// CSI code ; modifiers u: a key of the protocol (xterm's formatOtherKeys sends Ctrl
// and Alt with a key so too).
void FinishProtocolKey(const KeyDecoder& d, std::vector<KeyEvent>& out) {
  long code, modifiers;
  if (d.malformed || !ParseProtocolKey(d, code, modifiers)) return;
  const long bits = modifiers >= 1 ? (modifiers - 1) & 7 : 0;
  const bool shift = bits & 1, alt = (bits & 2) || d.alt, ctrl = bits & 4;
  if (code == 27) return Emit(out, 27);
  if (code == 13) return Emit(out, 13);
  if (code == 127 || code == 8) return Emit(out, 8);
  if (code == 9) return shift ? out.push_back({0, kShiftTabScan}) : Emit(out, 9);
  if (code >= 57399 && code <= 57426)
    return EmitKeypad(code, WinningModifier(ctrl ? kCtrl : shift ? kShift : kPlain, alt ? kAlt : kPlain), out);
  if (code >= 32 && code < 127) {
    if (ctrl) return EmitCtrl(code, out);
    if (alt) return FinishAlt(static_cast<std::uint8_t>(code), out);
    if (shift && code >= 'a' && code <= 'z') return Emit(out, static_cast<std::uint8_t>(code - 'a' + 'A'));
    return Emit(out, static_cast<std::uint8_t>(code));
  }
  // A letter beyond ASCII (é on a French keyboard); with Ctrl or Alt the PC has none.
  if (code >= 128 && code < 57344 && !ctrl && !alt) {
    const int byte = Cp437FromCodePoint(static_cast<char32_t>(code));
    if (byte >= 0x20) Emit(out, static_cast<std::uint8_t>(byte));
  }
  // The locks, F13 and above, the media keys and the modifiers alone: nothing.
}

// CSI ? flags u: the protocol's answer.
void FinishProtocolAnswer(const KeyDecoder& d, std::vector<KeyEvent>& out) {
  long flags = 0;
  for (int i = 1; i < d.param_len; ++i) {
    if (d.params[i] < '0' || d.params[i] > '9') return;
    flags = flags * 10 + (d.params[i] - '0');
    if (flags > 65535) return;
  }
  KeyEvent answer{0, 0, EventKind::kKeyboardProtocol};
  answer.values[0] = static_cast<std::uint16_t>(flags);
  out.push_back(answer);
}

void FinishCsi(KeyDecoder& d, char final_byte, std::vector<KeyEvent>& out) {
  if (final_byte == 'u') {
    if (d.param_len > 0 && d.params[0] == '?') {
      if (!d.malformed) FinishProtocolAnswer(d, out);
    } else {
      FinishProtocolKey(d, out);
    }
    return;
  }
  long p1, p2;
  if (d.malformed || !ParseParams(d, p1, p2)) return;
  if (final_byte == 'R' && d.expect_cursor_report > 0 && p1 > 0 && p2 > 0) {
    // The capability's answer would have come before the last, as answers come in order.
    if (--d.expect_cursor_report == 0) d.expect_capability_answer = false;
    KeyEvent report{0, 0, EventKind::kCursorReport};
    report.values[0] = static_cast<std::uint16_t>(p2);
    report.values[1] = static_cast<std::uint16_t>(p1);
    out.push_back(report);
    return;
  }
  const Modifier alt = d.alt ? kAlt : kPlain;  // Esc before the sequence
  Modifier mod = ModifierFromParam(p2);
  if (final_byte == '~' || IsRxvtModifier(final_byte)) {
    if (p1 < 0 || (p2 >= 0 && final_byte != '~')) return;
    Modifier implied;
    NamedKey key = KeyFromTilde(p1, implied);
    EmitKey(out, key, WinningModifier(WinningModifier(mod, implied), WinningModifier(RxvtModifier(final_byte), alt)));
    return;
  }
  if (final_byte == 'Z') {
    if (p1 < 0 && p2 < 0) out.push_back({0, kShiftTabScan});
    return;
  }
  if (final_byte >= 'a' && final_byte <= 'd') {
    if (p1 < 0 && p2 < 0) EmitKey(out, kRxvtArrows[final_byte - 'a'], WinningModifier(kShift, alt));
    return;
  }
  if (d.progressive_keys && p1 < 0 && p2 < 0 && final_byte >= 'P' && final_byte <= 'S') {
    EmitKey(out, KeyFromFinal(final_byte), alt);
    return;
  }
  for (const StKey& k : kStKeys) {
    if (k.final_byte != final_byte || k.param != p1 || p2 >= 0) continue;
    EmitKey(out, k.key, WinningModifier(k.mod, alt));
    return;
  }
  NamedKey key = KeyFromFinal(final_byte);
  // A report of the cursor position (row;colR) is no key; modified F3 is 1;mR.
  if (key >= kF1 && (p1 != 1 || p2 < 2)) return;
  if (key < kF1 && p1 > 1) {
    // The modifier alone, as older xterms and others send it: ESC [ 5 D.
    if (p2 >= 0 || p1 > 16) return;
    mod = ModifierFromParam(p1);
  }
  EmitKey(out, key, WinningModifier(mod, alt));
}

void FinishSs3(const KeyDecoder& d, std::uint8_t b, std::vector<KeyEvent>& out) {
  const Modifier alt = d.alt ? kAlt : kPlain;
  NamedKey key = KeyFromFinal(static_cast<char>(b));
  if (key != kNoKey) {
    EmitKey(out, key, alt);
    return;
  }
  if (b >= 'a' && b <= 'd') {
    EmitKey(out, kRxvtArrows[b - 'a'], kCtrl);
    return;
  }
  // The keypad in application mode.
  if (b == 'M') Emit(out, 13);
  else if (b >= 'p' && b <= 'y') Emit(out, static_cast<std::uint8_t>('0' + (b - 'p')));
  else if (b == 'k') Emit(out, '+');
  else if (b == 'm') Emit(out, '-');
  else if (b == 'j') Emit(out, '*');
  else if (b == 'o') Emit(out, '/');
  else if (b == 'n') Emit(out, '.');
}

// Esc O with parameters: the modifier is the last number ("5" or "1;5").
void FinishModifiedSs3(const KeyDecoder& d, char final_byte, std::vector<KeyEvent>& out) {
  long p1, p2;
  if (d.malformed || !ParseParams(d, p1, p2)) return;
  NamedKey key = KeyFromFinal(final_byte);
  if (key == kNoKey) return;
  EmitKey(out, key, WinningModifier(ModifierFromParam(p2 >= 0 ? p2 : p1), d.alt ? kAlt : kPlain));
}

// Esc then a character: the terminal's way of sending Alt with a key.
void FinishAlt(std::uint8_t b, std::vector<KeyEvent>& out) {
  if (b >= 'a' && b <= 'z') out.push_back({0, kAltLetterScan[b - 'a']});
  else if (b >= 'A' && b <= 'Z') out.push_back({0, kAltLetterScan[b - 'A']});
  else if (b >= '1' && b <= '9') out.push_back({0, static_cast<std::uint8_t>(120 + (b - '1'))});
  else if (b == '0') out.push_back({0, 129});
  else if (b == '-') out.push_back({0, 130});
  else if (b == '=') out.push_back({0, 131});
}

// ---- Operating system commands ------------------------------------------------------

// One colour component of "rgb:R/G/B": one to four hex digits, scaled to 16 bits.
bool ParseComponent(const char*& p, const char* end, std::uint16_t& value) {
  unsigned long v = 0;
  int digits = 0;
  for (; p < end && *p != '/' && digits <= 4; ++p, ++digits) {
    char c = *p;
    int h = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (h < 0) return false;
    v = v * 16 + static_cast<unsigned long>(h);
  }
  if (digits < 1 || digits > 4) return false;
  unsigned long max = (1ul << (4 * digits)) - 1;
  value = static_cast<std::uint16_t>(v * 65535 / max);
  return true;
}

// "11;rgb:RRRR/GGGG/BBBB", the answer to the background colour query, and the same
// with 12 for the cursor's; any other string is swallowed.
void FinishOsc(const KeyDecoder& d, std::vector<KeyEvent>& out) {
  static const char kPrefix[] = "1?;rgb:";  // 11, the background; 12, the cursor
  const size_t prefix_len = sizeof kPrefix - 1;
  if (d.malformed || static_cast<size_t>(d.param_len) < prefix_len) return;
  for (size_t i = 0; i < prefix_len; ++i)
    if (d.params[i] != kPrefix[i] && kPrefix[i] != '?') return;
  if (d.params[1] != '1' && d.params[1] != '2') return;
  const char* p = d.params + prefix_len;
  const char* end = d.params + d.param_len;
  KeyEvent report{0, 0, d.params[1] == '1' ? EventKind::kBackground : EventKind::kCursorColour};
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && (p >= end || *p++ != '/')) return;
    if (!ParseComponent(p, end, report.values[i])) return;
  }
  if (p == end) out.push_back(report);
}

// ---- Device control strings ------------------------------------------------------

// "1+r524742..." answers that the terminal shows any colour ("RGB" in hexadecimal);
// "0+r..." that it does not, and any other string is swallowed.
void FinishDcs(KeyDecoder& d, std::vector<KeyEvent>& out) {
  static const char kYes[] = "1+r524742";
  d.expect_capability_answer = false;
  if (d.param_len < static_cast<int>(sizeof kYes - 1)) return;
  for (size_t i = 0; i < sizeof kYes - 1; ++i)
    if (d.params[i] != kYes[i]) return;
  const char after = d.param_len > static_cast<int>(sizeof kYes - 1) ? d.params[sizeof kYes - 1] : '=';
  if (after == '=' || after == ';') out.push_back({0, 0, EventKind::kDirectColour});
}

// ---- Plain bytes ----------------------------------------------------------------

void GroundByte(KeyDecoder& d, std::uint8_t b, std::vector<KeyEvent>& out) {
  if (b == 0x1B) {
    d.state = KeyDecoder::State::kEscape;
  } else if (b == kBreakByte) {
    out.push_back({0, 0, EventKind::kBreak});
  } else if (b == 0x7F) {
    Emit(out, 8);  // the Backspace key of most terminals
  } else if (b == 0) {
    out.push_back({0, kCtrlSpaceScan});
  } else if (b < 0x80) {
    Emit(out, b);
  } else if (DecodeUtf8Byte(d.utf8, b) == Utf8Step::kMore) {
    d.state = KeyDecoder::State::kUtf8;
  }
  // Any other byte above 0x7F cannot start a UTF-8 character: dropped.
}

void Utf8Byte(KeyDecoder& d, std::uint8_t b, std::vector<KeyEvent>& out) {
  switch (DecodeUtf8Byte(d.utf8, b)) {
    case Utf8Step::kMore:
      return;
    case Utf8Step::kInvalid:
      d.state = KeyDecoder::State::kGround;  // a cut-off character is dropped; the byte counts on its own
      GroundByte(d, b, out);
      return;
    case Utf8Step::kCharacter:
      break;
  }
  d.state = KeyDecoder::State::kGround;
  // A character whose glyph is one of the control bytes (the arrows, the note, the
  // right angle...) would act as Enter, Esc or Ctrl-Break: it is ignored like one
  // code page 437 does not have.
  int byte = Cp437FromCodePoint(d.utf8.code_point);
  if (byte >= 0x20) Emit(out, static_cast<std::uint8_t>(byte));
}

void StartSequence(KeyDecoder& d, KeyDecoder::State s, bool alt = false) {
  d.state = s;
  d.param_len = 0;
  d.malformed = false;
  d.alt = alt;
}

// True when the gathered parameters are digits only: rxvt's ESC [ n $ ends at the $,
// which would be an intermediate byte in any other sequence.
bool DigitsOnly(const KeyDecoder& d) {
  if (d.param_len == 0 || d.malformed) return false;
  for (int i = 0; i < d.param_len; ++i)
    if (d.params[i] < '0' || d.params[i] > '9') return false;
  return true;
}

// A parameter byte of a control sequence, or a byte of an OSC string; too many make
// the sequence malformed.
void GatherParam(KeyDecoder& d, std::uint8_t b) {
  if (d.param_len < static_cast<int>(sizeof d.params)) d.params[d.param_len++] = static_cast<char>(b);
  else d.malformed = true;
}

// ---- One function for each state --------------------------------------------------

void EscapeByte(KeyDecoder& d, std::uint8_t b, std::vector<KeyEvent>& out) {
  using S = KeyDecoder::State;
  d.state = S::kGround;
  if (b == '[') {
    StartSequence(d, S::kCsi);
  } else if (b == ']') {
    StartSequence(d, S::kOsc);
  } else if (b == 'O') {
    StartSequence(d, S::kSs3);
  } else if (b == 'P' && d.expect_capability_answer) {
    StartSequence(d, S::kDcs);
  } else if (b == 0x1B) {
    d.state = S::kEscapeEscape;  // Alt with a key that sends a sequence, or two Escs
  } else if (b < 0x20 || b >= 0x7F) {
    Emit(out, 27);
    GroundByte(d, b, out);
  } else {
    FinishAlt(b, out);
  }
}

// rxvt and PuTTY send Alt with a key of their own as Esc and the key's sequence;
// anything else after two Escs leaves the first a key of its own.
void EscapeEscapeByte(KeyDecoder& d, std::uint8_t b, std::vector<KeyEvent>& out) {
  using S = KeyDecoder::State;
  if (b == '[') {
    StartSequence(d, S::kCsi, true);
  } else if (b == 'O') {
    StartSequence(d, S::kSs3, true);
  } else {
    Emit(out, 27);
    EscapeByte(d, b, out);
  }
}

// Some terminals put a modifier after Esc O ("Esc O 5 A", "Esc O 1;2 P"): the
// parameter bytes are gathered and the sequence ends at its final byte.
void Ss3Byte(KeyDecoder& d, std::uint8_t b, std::vector<KeyEvent>& out) {
  if (b >= 0x30 && b <= 0x3F) {
    GatherParam(d, b);
    return;
  }
  d.state = KeyDecoder::State::kGround;
  if (b < 0x20 || b >= 0x7F) GroundByte(d, b, out);
  else if (d.param_len == 0) FinishSs3(d, b, out);
  else FinishModifiedSs3(d, static_cast<char>(b), out);
}

// An operating system command ends with BEL or ESC \; another control byte breaks it
// off and counts for itself.
void OscByte(KeyDecoder& d, std::uint8_t b, std::vector<KeyEvent>& out) {
  using S = KeyDecoder::State;
  if (b == 0x07) {
    d.state = S::kGround;
    FinishOsc(d, out);
  } else if (b == 0x1B) {
    d.state = S::kOscEscape;
  } else if (b < 0x20) {
    d.state = S::kGround;
    GroundByte(d, b, out);
  } else {
    GatherParam(d, b);
  }
}

void OscEscapeByte(KeyDecoder& d, std::uint8_t b, std::vector<KeyEvent>& out) {
  if (b == '\\') {
    d.state = KeyDecoder::State::kGround;
    FinishOsc(d, out);
  } else {
    EscapeByte(d, b, out);  // the command was cut off; the Esc starts anew
  }
}

// A device control string ends with ESC \; a control byte breaks it off and counts
// for itself. Only its start is kept: the answers looked for are short.
void DcsByte(KeyDecoder& d, std::uint8_t b, std::vector<KeyEvent>& out) {
  using S = KeyDecoder::State;
  if (b == 0x1B) {
    d.state = S::kDcsEscape;
  } else if (b < 0x20) {
    d.state = S::kGround;
    GroundByte(d, b, out);
  } else if (d.param_len < static_cast<int>(sizeof d.params)) {
    d.params[d.param_len++] = static_cast<char>(b);
  }
}

void DcsEscapeByte(KeyDecoder& d, std::uint8_t b, std::vector<KeyEvent>& out) {
  if (b == '\\') {
    d.state = KeyDecoder::State::kGround;
    FinishDcs(d, out);
  } else {
    EscapeByte(d, b, out);  // the string was cut off; the Esc starts anew
  }
}

// The Linux console's F1..F5: Esc [ [ A..E.
void CsiBracketByte(KeyDecoder& d, std::uint8_t b, std::vector<KeyEvent>& out) {
  d.state = KeyDecoder::State::kGround;
  if (b >= 'A' && b <= 'E') EmitKey(out, static_cast<NamedKey>(kF1 + (b - 'A')), kPlain);
  else if (b < 0x20 || b >= 0x7F) GroundByte(d, b, out);
}

void CsiByte(KeyDecoder& d, std::uint8_t b, std::vector<KeyEvent>& out) {
  using S = KeyDecoder::State;
  if (b == '[' && d.param_len == 0 && !d.malformed) {
    d.state = S::kCsiBracket;
  } else if (b >= 0x30 && b <= 0x3F) {
    GatherParam(d, b);
  } else if (b == '$' && DigitsOnly(d)) {
    d.state = S::kGround;
    FinishCsi(d, '$', out);
  } else if (b >= 0x20 && b <= 0x2F) {
    d.malformed = true;  // intermediate bytes: no key of ours has them
  } else if (b >= 0x40 && b <= 0x7E) {
    d.state = S::kGround;
    FinishCsi(d, static_cast<char>(b), out);
  } else {
    // A control byte or a high byte breaks the sequence: drop it, keep the byte.
    d.state = S::kGround;
    GroundByte(d, b, out);
  }
}

void DecodeByte(KeyDecoder& d, std::uint8_t b, std::vector<KeyEvent>& out) {
  using S = KeyDecoder::State;
  switch (d.state) {
    case S::kGround:
      return GroundByte(d, b, out);
    case S::kUtf8:
      return Utf8Byte(d, b, out);
    case S::kEscape:
      return EscapeByte(d, b, out);
    case S::kEscapeEscape:
      return EscapeEscapeByte(d, b, out);
    case S::kSs3:
      return Ss3Byte(d, b, out);
    case S::kOsc:
      return OscByte(d, b, out);
    case S::kOscEscape:
      return OscEscapeByte(d, b, out);
    case S::kDcs:
      return DcsByte(d, b, out);
    case S::kDcsEscape:
      return DcsEscapeByte(d, b, out);
    case S::kCsiBracket:
      return CsiBracketByte(d, b, out);
    case S::kCsi:
      return CsiByte(d, b, out);
  }
}

}  // namespace

void ExpectCanonicalBytes(KeyDecoder& d, int count) { d.canonical_bytes = count > 0 ? count : 0; }

void CleanTypedBytes(KeyDecoder& d, unsigned char* bytes, size_t n) {
  for (size_t i = 0; i < n && d.canonical_bytes > 0; ++i, --d.canonical_bytes)
    if (bytes[i] == '\n') bytes[i] = '\r';
}

void DecodeKeyBytes(KeyDecoder& d, const unsigned char* bytes, size_t n, std::vector<KeyEvent>& out) {
  for (size_t i = 0; i < n; ++i) DecodeByte(d, bytes[i], out);
}

bool DecoderWaiting(const KeyDecoder& d) { return d.state != KeyDecoder::State::kGround; }

int DecoderWaitMs(const KeyDecoder& d) { return d.progressive_keys ? kProtocolSequenceWaitMs : kEscapeWaitMs; }

void DecoderTimeOut(KeyDecoder& d, std::vector<KeyEvent>& out) {
  if (d.state == KeyDecoder::State::kEscapeEscape) Emit(out, 27);
  if (d.state == KeyDecoder::State::kEscape || d.state == KeyDecoder::State::kEscapeEscape) Emit(out, 27);
  d.state = KeyDecoder::State::kGround;
  d.utf8 = Utf8Decoder{};
}

bool IsKnownKeyEvent(const KeyEvent& k) {
  if (k.kind != EventKind::kKey) {
    if (k.ch != 0 || k.scan != 0) return false;
    if (k.kind == EventKind::kBreak) return k.values[0] == 0 && k.values[1] == 0 && k.values[2] == 0;
    if (k.kind == EventKind::kCursorReport) return k.values[0] > 0 && k.values[1] > 0 && k.values[2] == 0;
    return true;
  }
  if (k.values[0] != 0 || k.values[1] != 0 || k.values[2] != 0) return false;
  if (k.ch != 0) return k.scan == 0;
  if (k.scan == kShiftTabScan || k.scan == kCtrlSpaceScan) return true;
  if (k.scan >= 120 && k.scan <= 131) return true;
  for (std::uint8_t s : kAltLetterScan)
    if (k.scan == s) return true;
  for (const auto& row : kScanCodes)
    for (std::uint8_t s : row)
      if (k.scan == s) return true;
  return false;
}
