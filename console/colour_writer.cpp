// The colour-code writer.

#include "console/colour_writer.h"

#include "console/console_state.h"

// Writes the pieces between codes and changes the colour at each code. A backtick
// that starts no code of the table (another character follows it, or nothing) is
// shown as an ordinary character, and the search for codes goes on after it.
void WriteColour(std::string text) {
  Console& console = TheConsole();
  ScreenModel& model = console.model;
  const ColourCodeTable* table = console.colour_codes;
  size_t piece_start = 0;
  size_t at = text.find('`');
  while (at != std::string::npos) {
    int colour = (table && at + 1 < text.size()) ? table->colour[static_cast<unsigned char>(text[at + 1])] : -1;
    if (colour < 0) {
      at = text.find('`', at + 1);
      continue;
    }
    if (at > piece_start) WriteTextBytes(text.data() + piece_start, at - piece_start);
    ModelSetColour(model, colour);  // what SetColour does, without the call
    piece_start = at + 2;
    at = text.find('`', piece_start);
  }
  if (piece_start < text.size()) WriteTextBytes(text.data() + piece_start, text.size() - piece_start);
}

void WriteColourLine(std::string text) {
  WriteColour(std::move(text));
  WriteLineEnd();
}
