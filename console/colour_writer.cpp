// The colour-code writer and the two programs' code tables.

#include "console/colour_writer.h"

#include "console/console_state.h"

namespace {

constexpr ColourCodeTable MakeTable(bool with_blinking_red) {
  ColourCodeTable t{};
  for (auto& c : t.colour) c = -1;
  const char* codes = "1234567890!@#$%";
  for (int i = 0; codes[i]; ++i) t.colour[static_cast<unsigned char>(codes[i])] = static_cast<std::int16_t>(i + 1);
  t.colour[static_cast<unsigned char>('*')] = 28;  // light red, blinking
  if (with_blinking_red) t.colour[static_cast<unsigned char>('b')] = 20;
  return t;
}

const ColourCodeTable* g_table = &kEditorColourCodes;

}  // namespace

const ColourCodeTable kEditorColourCodes = MakeTable(true);
const ColourCodeTable kInstallerColourCodes = MakeTable(false);

void UseColourCodeTable(const ColourCodeTable& table) { g_table = &table; }

// Writes the pieces between codes and changes the colour at each code. A backtick
// that starts no code of the table (another character follows it, or nothing) is
// shown as an ordinary character, and the search for codes goes on after it.
void WriteColour(Text text) {
  ScreenModel& model = TheConsole().model;
  size_t piece_start = 0;
  size_t at = text.find('`');
  while (at != Text::npos) {
    int colour = at + 1 < text.size() ? g_table->colour[static_cast<unsigned char>(text[at + 1])] : -1;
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

void WriteColourLine(Text text) {
  WriteColour(std::move(text));
  WriteLineEnd();
}
