// The terminal output reader: the renderer's own sequences and CP437 glyphs, nothing else.

#include "tests/hardening/renderer_output.h"

#include <cstdio>
#include <string>
#include <vector>

#include "console/charset/utf8.h"
#include "tests/support/pc_glyphs.h"

namespace {

// A decimal without sign or leading zero, within 1..limit.
bool Number(std::string_view s, int limit) {
  if (s.empty() || s.size() > 5 || s[0] == '0') return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return v <= limit;
}

std::vector<std::string_view> Split(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t at = s.find(';'); at != std::string_view::npos; at = s.find(';', start)) {
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(s.substr(start));
  return parts;
}

// The PC's colours as the VGA palette has them, for a terminal that shows any colour.
constexpr int kVga[16][3] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                             {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                             {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                             {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};

// "2;R;G;B" after 38 (a foreground of the sixteen) or 48 (black, the only background).
bool DirectColour(const std::vector<std::string_view>& tokens, size_t at, bool background) {
  if (at + 4 > tokens.size() || tokens[at] != "2") return false;
  for (int c = 0; c < (background ? 1 : 16); ++c) {
    bool same = true;
    for (int k = 0; k < 3; ++k) same = same && tokens[at + 1 + k] == std::to_string(kVga[c][k]);
    if (same) return true;
  }
  return false;
}

// Reset, blink on and off, black background on and off, and the sixteen foreground
// colours: the bright ones as 90-97, or where bright colours are bold as bold (1, 22
// to leave it) with 30-37.
bool SgrToken(std::string_view t, bool bold) {
  if (t == "0" || t == "5" || t == "25" || t == "40" || t == "49") return true;
  if (t == "1" || t == "22") return bold;
  if (t.size() != 2) return false;
  int v = (t[0] - '0') * 10 + (t[1] - '0');
  return (v >= 30 && v <= 37) || (!bold && v >= 90 && v <= 97);
}

bool CursorPlacement(std::string_view p, const OutputRules& rules) {
  if (p.empty()) return true;
  std::vector<std::string_view> parts = Split(p);
  if (parts.size() == 1) return Number(parts[0], rules.rows);
  return parts.size() == 2 && Number(parts[0], rules.rows) && Number(parts[1], rules.cols);
}

// The tokens one by one, a 24-bit colour as five of them.
bool Colours(std::string_view p, bool bold) {
  const std::vector<std::string_view> tokens = Split(p);
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!bold && (tokens[i] == "38" || tokens[i] == "48")) {
      if (!DirectColour(tokens, i + 1, tokens[i] == "48")) return false;
      i += 4;
    } else if (!SgrToken(tokens[i], bold)) {
      return false;
    }
  }
  return true;
}

// One control sequence's parameters and final byte against what the renderer writes.
bool KnownSequence(std::string_view p, char final_byte, bool at_start, const OutputRules& rules) {
  switch (final_byte) {
    case 'H':
      return CursorPlacement(p, rules);
    case 'C':
    case 'D':
      return p.empty() || Number(p, rules.cols);
    case 'm':
      return Colours(p, rules.bold_brights);
    case 'J':
      return p == "2";
    case 'K':
      return p.empty();
    case 'n':
      return rules.whole_run && at_start && p == "6";
    case 'h':
    case 'l':
      return p == "?25";  // the cursor hidden while a frame is drawn
    case 'u':
      return p == ">1" || p == "<";  // the keyboard protocol's flags pushed and popped
    default:
      return false;
  }
}

// The length of the UTF-8 character at `at` when it is a CP437 glyph, else 0.
size_t Utf8GlyphLength(std::string_view out, size_t at) {
  size_t end = at;
  long cp = NextUtf8CodePoint(out, end);
  return cp >= 0 && PcByteOf(static_cast<char32_t>(cp)) > 0 ? end - at : 0;
}

// The length of the glyph at `at` in the set (a byte above 0x7F), else 0.
size_t GlyphLength(std::string_view out, size_t at, CharSet set) {
  unsigned char b = static_cast<unsigned char>(out[at]);
  switch (set) {
    case CharSet::kUtf8:
      return Utf8GlyphLength(out, at);
    case CharSet::kCp437:
      return 1;
    case CharSet::kLatin1:
    case CharSet::kLatin9:
      return b >= 0xA0 ? 1 : 0;
    case CharSet::kAscii:
      return 0;
  }
  return 0;
}

// The questions that open a run, before the cursor's: the background, the keyboard
// protocol.
constexpr std::string_view kQuestions[] = {"\x1b]11;?\x07", "\x1b[?u"};

// The cursor's colour set and given back, whenever the background's answer comes.
constexpr std::string_view kModeStrings[] = {"\x1b]12;rgb:aa/aa/aa\x07", "\x1b]112\x07"};
// Asked in a whole run once the terminal has answered one of the first questions:
// whether it shows any colour, the cursor's colour, and the cursor's place after them.
constexpr std::string_view kFurtherQuestions[] = {"\x1bP+q524742\x1b\\", "\x1b]12;?\x07"};
constexpr std::string_view kCursorQuestion = "\x1b[6n";

// The length of those questions at `at`, else 0.
size_t FurtherQuestions(std::string_view out, size_t at) {
  size_t i = at;
  for (std::string_view s : kFurtherQuestions)
    if (out.substr(i, s.size()) == s) i += s.size();
  if (i == at || out.substr(i, kCursorQuestion.size()) != kCursorQuestion) return 0;
  return i + kCursorQuestion.size() - at;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The length of the cursor's colour given back as the terminal told it (OSC 12 with
// four hexadecimal digits a component) at `at`, else 0.
size_t CursorColourGivenBack(std::string_view out, size_t at) {
  static constexpr std::string_view kForm = "\x1b]12;rgb:hhhh/hhhh/hhhh\x07";
  if (out.size() - at < kForm.size()) return 0;
  for (size_t i = 0; i < kForm.size(); ++i)
    if (kForm[i] == 'h' ? !IsHexDigit(out[at + i]) : out[at + i] != kForm[i]) return 0;
  return kForm.size();
}

std::string Problem(std::string_view out, size_t at, const char* what) {
  char head[64];
  std::snprintf(head, sizeof head, "offset %zu: %s:", at, what);
  std::string s = head;
  for (size_t i = at; i < out.size() && i < at + 16; ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(out[i]));
    s += hex;
  }
  return s;
}

}  // namespace

std::string ForeignOutput(std::string_view out, const OutputRules& rules) {
  size_t i = 0;
  for (std::string_view question : kQuestions)
    if (rules.whole_run && out.substr(i, question.size()) == question) i += question.size();
  const size_t questions_end = i;  // where the cursor question may stand
  while (i < out.size()) {
    unsigned char b = static_cast<unsigned char>(out[i]);
    bool mode = false;
    for (std::string_view s : kModeStrings)
      if (out.substr(i, s.size()) == s) {
        i += s.size();
        mode = true;
      }
    if (mode) continue;
    if (const size_t n = rules.whole_run ? FurtherQuestions(out, i) : 0; n > 0) {
      i += n;
      mode = true;
    }
    if (const size_t n = CursorColourGivenBack(out, i); n > 0) {
      i += n;
      mode = true;
    }
    if (mode) continue;
    if (b == 0x1B) {
      if (i + 1 >= out.size() || out[i + 1] != '[') return Problem(out, i, "escape that is no control sequence");
      size_t j = i + 2;
      while (j < out.size() && out[j] >= 0x30 && out[j] <= 0x3F) ++j;
      if (j >= out.size() || out[j] < 0x40 || out[j] > 0x7E) return Problem(out, i, "unfinished control sequence");
      std::string_view params = out.substr(i + 2, j - i - 2);
      if (!KnownSequence(params, out[j], i == questions_end, rules))
        return Problem(out, i, "control sequence the renderer does not write");
      i = j + 1;
    } else if (b == '\r' || b == '\n' || b == '\a' || (b >= 0x20 && b < 0x7F)) {
      ++i;
    } else if (b < 0x80) {
      return Problem(out, i, "raw control byte");
    } else {
      size_t len = GlyphLength(out, i, rules.set);
      if (len == 0) return Problem(out, i, "byte that is no code page 437 glyph in the terminal's set");
      i += len;
    }
  }
  return "";
}
