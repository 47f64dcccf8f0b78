// Console output: colours, text at the cursor, line ends, clearing, cursor placement.

#include "console/console_state.h"

void SetColour(int n) { ModelSetColour(TheConsole().model, n); }

void WriteTextBytes(const char* bytes, size_t n) {
  Console& c = TheConsole();
  for (const char* p = bytes; p != bytes + n; ++p) {
    std::uint8_t b = static_cast<std::uint8_t>(*p);
    if (b == 7) {
      // The bell rings with the screen as it stands at that moment.
      PresentScreen();
      if (c.io) c.io->Write("\a");
      continue;
    }
    ModelPutByte(c.model, b);
  }
  CheckBreak();
}

void WriteText(const std::string& text) { WriteTextBytes(text.data(), text.size()); }

void WriteLineEnd() {
  ModelLineEnd(TheConsole().model);
  CheckBreak();
}

void ClearWindow() { ModelClear(TheConsole().model); }

void PlaceCursor(int col, int row) { ModelPlaceCursor(TheConsole().model, col, row); }
