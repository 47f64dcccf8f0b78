/*
 * Passes terminal output on to libvterm, changing it so that erased and scrolled-in cells get the
 * default background instead of the colour in force. `Feed` runs each byte through a state machine
 * that gathers escape sequences in `seq_`; finished ones and plain text collect in `run_`, which
 * `Flush` hands over in order. Colour sequences update `background_`, which `Erase` uses to put
 * the colour back afterwards. A sequence cut off at the end of one `Feed` waits in `seq_` for the
 * next.
 */
#include "default_background_erase.h"

#include <vterm.h>

#include <vector>

namespace {

std::vector<std::string> Split(const std::string& params) {
  // Starting with one empty part makes empty parameters give one empty entry, which `NoteColours`
  // takes as a reset, as in `ESC[m`.
  std::vector<std::string> parts(1);
  for (char c : params) {
    if (c == ';' || c == ':') parts.emplace_back();
    else parts.back() += c;
  }
  return parts;
}

}  // namespace

void DefaultBackgroundErase::Feed(VTerm* vt, const char* bytes, size_t len) {
  for (size_t i = 0; i < len; ++i) Byte(vt, bytes[i]);
  Flush(vt);
}

void DefaultBackgroundErase::Flush(VTerm* vt) {
  if (!run_.empty()) vterm_input_write(vt, run_.data(), run_.size());
  run_.clear();
}

bool DefaultBackgroundErase::CursorOnRow(VTerm* vt, bool bottom) {
  // libvterm knows the cursor only as far as the bytes it has received, so the pending ones must
  // go in before asking.
  Flush(vt);
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
  int rows = 0, cols = 0;
  vterm_get_size(vt, &rows, &cols);
  return bottom ? pos.row == rows - 1 : pos.row == 0;
}

void DefaultBackgroundErase::Erase(const std::string& bytes) {
  if (background_.empty()) {
    run_ += bytes;
    return;
  }
  // With `background_` "44", `ESC[K` goes out as `ESC[49m ESC[K ESC[44m`; the foreground and other
  // attributes stay untouched.
  run_ += "\x1b[49m" + bytes + "\x1b[" + background_ + "m";
}

// The background that an SGR leaves in force.
void DefaultBackgroundErase::NoteColours(const std::string& params) {
  std::vector<std::string> parts = Split(params);
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    if (p.empty() || p == "0" || p == "49") {
      background_.clear();
    } else if ((p.size() == 2 && p[0] == '4' && p[1] >= '0' && p[1] <= '7') ||
               (p.size() == 3 && p[0] == '1' && p[1] == '0' && p[2] >= '0' && p[2] <= '7')) {
      background_ = p;
    } else if ((p == "38" || p == "48") && i + 1 < parts.size()) {
      // Skips the colour's own arguments, so in "38;5;44" the 44 isn't taken for a background.
      // "48;5;17;1" stores "48;5;17" and goes on at the 1.
      const size_t n = parts[i + 1] == "5" ? 2 : parts[i + 1] == "2" ? 4 : 1;
      if (p == "48") {
        background_ = p;
        for (size_t k = 1; k <= n && i + k < parts.size(); ++k) background_ += ";" + parts[i + k];
      }
      i += n;
    }
  }
}

void DefaultBackgroundErase::FinishSequence(VTerm* vt) {
  std::string seq;
  seq.swap(seq_);
  state_ = State::kGround;
  // The sequence is not yet in `run_`, so the flush in `CursorOnRow` shows the cursor as it stands
  // just before it.
  if (seq.size() == 2 && (seq[1] == 'D' || seq[1] == 'E' || seq[1] == 'M')) {
    // Index, next line and reverse index scroll at the bottom and top rows.
    if (CursorOnRow(vt, seq[1] != 'M')) {
      Erase(seq);
      return;
    }
  }
  if (seq.size() > 2 && seq[1] == '[') {
    const char final_byte = seq.back();
    const std::string params = seq.substr(2, seq.size() - 3);
    // With a private marker such as `>`, a final `m` sets no colours.
    if (final_byte == 'm' && params.find_first_of("<=>?") == std::string::npos) NoteColours(params);
    static const std::string kErases = "JKX@PLMST";
    if (kErases.find(final_byte) != std::string::npos) {
      Erase(seq);
      return;
    }
  }
  run_ += seq;
}

void DefaultBackgroundErase::Byte(VTerm* vt, char b) {
  switch (state_) {
    case State::kGround:
      if (b == '\x1b') {
        state_ = State::kEscape;
        seq_ = b;
      } else if ((b == '\n' || b == '\v' || b == '\f') && CursorOnRow(vt, true)) {
        Erase(std::string(1, b));  // a line feed on the bottom row scrolls
      } else {
        run_ += b;
      }
      return;
    case State::kEscape:
      seq_ += b;
      if (b == '[') state_ = State::kCsi;
      else if (b == ']' || b == 'P' || b == '_' || b == '^') state_ = State::kString;
      else FinishSequence(vt);
      return;
    case State::kCsi:
      seq_ += b;
      // The opening `[` also lies in this range, but the escape state has already consumed it.
      if (b >= 0x40 && b <= 0x7E) FinishSequence(vt);
      return;
    case State::kString:
      seq_ += b;
      if (b == '\a') FinishSequence(vt);
      else if (b == '\x1b') state_ = State::kStringEscape;
      return;
    case State::kStringEscape:
      seq_ += b;
      if (b == '\\') FinishSequence(vt);
      else state_ = State::kString;
      return;
  }
}
