// A wait for something outside the program (another program's hold on a file): the
// screen kept up to date, Ctrl-Break acted on, and after a moment a note on the
// window's last row, put back as it was once the wait is over.

#include <chrono>

#include "console/colour_writer.h"
#include "console/console_state.h"

namespace {

// How often the condition is looked at.
constexpr int kLookEveryMs = 50;
constexpr auto kUntoldFor = std::chrono::milliseconds(kUntoldWaitMs);

// The last row as it was, and the cursor and colour, while the note stands there.
struct SavedRow {
  std::vector<ScreenCell> cells;
  int col = 1, row = 1;
  std::uint8_t attr = kStartAttribute;
};

SavedRow ShowNote(const std::string& note) {
  ScreenModel& m = TheConsole().model;
  SavedRow saved;
  saved.col = m.col;
  saved.row = m.row;
  saved.attr = m.attr;
  for (int col = 1; col <= m.cols; ++col) saved.cells.push_back(ModelCell(m, col, m.rows));
  for (int col = 1; col <= m.cols; ++col) {
    ScreenCell& cell = ModelCell(m, col, m.rows);
    cell.byte = ' ';
    cell.known = true;
  }
  ModelPlaceCursor(m, 1, m.rows);
  // Never as far as the last column: that would scroll the window.
  WriteColour(note.substr(0, static_cast<size_t>(m.cols - 1)));
  return saved;
}

void PutRowBack(const SavedRow& saved) {
  ScreenModel& m = TheConsole().model;
  for (int col = 1; col <= m.cols && col <= static_cast<int>(saved.cells.size()); ++col)
    ModelCell(m, col, m.rows) = saved.cells[static_cast<size_t>(col - 1)];
  m.attr = saved.attr;
  ModelPlaceCursor(m, saved.col, saved.row);
}

}  // namespace

bool ConsoleIsUp() { return TheConsole().io != nullptr; }

void WaitWithNote(const std::function<bool()>& done, const std::string& note) {
  using Clock = std::chrono::steady_clock;
  Console& c = TheConsole();
  const Clock::time_point start = Clock::now();
  const size_t keys_before = c.keys.size();
  bool shown = false;
  SavedRow saved;
  while (!done()) {
    PresentScreen();
    if (!c.io) return;
    c.io->Sleep(kLookEveryMs);  // over at once when a key comes in or the window changes
    unsigned char bytes[256];
    const int n = c.io->ReadAhead(bytes, sizeof bytes);
    if (n > 0) TakeInput(bytes, n);
    if (n == kReadEnded) ActOnBreak();  // the terminal is gone: end as a break does
    if (c.io->TakeResize()) TakeNewWindowSize();
    CheckBreak();
    // Ctrl-C, typed while the program waits and reads no key, gives up as Ctrl-\ does.
    for (size_t i = keys_before; i < c.keys.size(); ++i)
      if (c.keys[i].ch == 3) ActOnBreak();
    if (!shown && Clock::now() - start >= kUntoldFor) {
      saved = ShowNote(note);
      shown = true;
    }
  }
  if (shown) PutRowBack(saved);
}
