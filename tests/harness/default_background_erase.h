// A terminal whose erases keep the default background, as GNU screen's do unless
// "defbce" is on: libvterm fills erased and scrolled-in cells with the background in
// force, so this filter, between the program's bytes and the emulator, takes the
// background off around each of them.
#pragma once

#include <cstddef>
#include <string>

struct VTerm;

class DefaultBackgroundErase {
 public:
  // Feeds the bytes to the emulator, any slice of the stream at a time.
  void Feed(VTerm* vt, const char* bytes, size_t len);

 private:
  void Byte(VTerm* vt, char b);
  void Flush(VTerm* vt);
  void FinishSequence(VTerm* vt);
  void NoteColours(const std::string& params);
  // Writes the erase (or the scrolling line feed) with the default background.
  void Erase(const std::string& bytes);
  bool CursorOnRow(VTerm* vt, bool bottom);

  enum class State { kGround, kEscape, kCsi, kString, kStringEscape } state_ = State::kGround;
  std::string run_;         // plain bytes not yet fed
  std::string seq_;         // the escape sequence being read
  std::string background_;  // the SGR parameters of the background in force; empty: the default
};
