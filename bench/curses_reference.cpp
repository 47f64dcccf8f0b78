// The bytes figure's reference: draws the screens of a frames file (written by
// bench_bytes from what wdkedit showed) the usual curses way, erase, addstr per line
// and refresh, the first at once and each next one at a key; after the last, a key ends it.
// With --direct, on a terminal whose terminfo entry takes 24-bit colours (TERMINFO and
// TERM name one), each of the sixteen colours is the VGA palette's value, as wdkedit
// sends them where the terminal shows any colour.
// Bench-only: nothing shipped links curses.

#include <curses.h>

#include <clocale>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct ScreenFile {
  int cols = 0, rows = 0;
  struct Screen {
    int cursor_col = 1, cursor_row = 1;
    std::vector<std::string> colours;  // a letter per cell
    std::vector<std::string> glyphs;   // UTF-8, a glyph per cell
  };
  std::vector<Screen> screens;
};

bool ReadScreens(const char* path, ScreenFile& file) {
  std::ifstream in(path);
  size_t count = 0;
  if (!(in >> file.cols >> file.rows >> count)) return false;
  for (size_t i = 0; i < count; ++i) {
    ScreenFile::Screen screen;
    in >> screen.cursor_col >> screen.cursor_row;
    in.ignore(1);
    screen.colours.resize(static_cast<size_t>(file.rows));
    screen.glyphs.resize(static_cast<size_t>(file.rows));
    for (auto& line : screen.colours) std::getline(in, line);
    for (auto& line : screen.glyphs) std::getline(in, line);
    file.screens.push_back(std::move(screen));
  }
  return static_cast<bool>(in);
}

// The glyphs of a line, one string each (UTF-8 lead byte and its continuation bytes).
std::vector<std::string> SplitGlyphs(const std::string& line) {
  std::vector<std::string> glyphs;
  for (unsigned char byte : line) {
    if ((byte & 0xC0) == 0x80 && !glyphs.empty()) glyphs.back() += static_cast<char>(byte);
    else glyphs.emplace_back(1, static_cast<char>(byte));
  }
  return glyphs;
}

attr_t Attribute(char letter) {
  if (letter == 'z' || letter == '.') return A_NORMAL;
  bool blink = letter >= 'A' && letter <= 'P';
  int colour = letter - (blink ? 'A' : 'a');
  return static_cast<attr_t>(COLOR_PAIR(colour + 1)) | (blink ? A_BLINK : A_NORMAL);
}

// One line: from its first to its last shown cell, a string for each run of one
// colour; blanks join the run they stand in.
void DrawLine(int row, const std::string& colours, const std::string& glyph_line) {
  std::vector<std::string> glyphs = SplitGlyphs(glyph_line);
  int first = static_cast<int>(colours.find_first_not_of('.'));
  int last = static_cast<int>(colours.find_last_not_of('.'));
  if (first < 0) return;
  attr_t attr = Attribute(colours[static_cast<size_t>(first)]);
  std::string run;
  int run_start = first;
  for (int col = first; col <= last; ++col) {
    char letter = colours[static_cast<size_t>(col)];
    if (letter != '.' && Attribute(letter) != attr) {
      attrset(attr);
      mvaddstr(row, run_start, run.c_str());
      attr = Attribute(letter);
      run.clear();
      run_start = col;
    }
    run += glyphs[static_cast<size_t>(col)];
  }
  attrset(attr);
  mvaddstr(row, run_start, run.c_str());
}

void DrawScreen(const ScreenFile::Screen& screen, int rows) {
  erase();
  for (int row = 0; row < rows; ++row)
    DrawLine(row, screen.colours[static_cast<size_t>(row)], screen.glyphs[static_cast<size_t>(row)]);
  move(screen.cursor_row - 1, screen.cursor_col - 1);
  refresh();
}

}  // namespace

// The VGA palette, by the terminal's colour index (the frames' letters).
constexpr int kVgaByIndex[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
                                 0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};

int main(int argc, char** argv) {
  ScreenFile file;
  const bool direct = argc == 3 && std::string(argv[2]) == "--direct";
  if ((argc != 2 && !direct) || !ReadScreens(argv[1], file) || file.screens.empty()) {
    std::cerr << "usage: curses_reference FRAMES-FILE [--direct]\n";
    return 2;
  }
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  start_color();
  use_default_colors();
  for (short colour = 0; colour < 16; ++colour) {
    if (direct) init_extended_pair(colour + 1, kVgaByIndex[colour], -1);
    else init_pair(static_cast<short>(colour + 1), colour, -1);
  }
  for (size_t i = 0; i < file.screens.size(); ++i) {
    if (i > 0) getch();
    DrawScreen(file.screens[i], file.rows);
  }
  getch();
  endwin();
  return 0;
}
