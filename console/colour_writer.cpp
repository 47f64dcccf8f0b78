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

// Shows text[start, end) as WriteText would: byte by byte into the model, a bell
// showing the screen as it stands before it rings, then a pending break acted on.
// Handing each piece to WriteText would cost a copy and a chain of calls per code.
void WritePiece(Console& c, const Text& text, size_t start, size_t end) {
  const char* const stop = text.data() + end;
  for (const char* p = text.data() + start; p != stop; ++p) {
    std::uint8_t byte = static_cast<std::uint8_t>(*p);
    if (byte == 7) {
      PresentScreen();
      if (c.io) c.io->Write("\a");
      continue;
    }
    ModelPutByte(c.model, byte);
  }
  CheckBreak();
}

}  // namespace

const ColourCodeTable kEditorColourCodes = MakeTable(true);
const ColourCodeTable kInstallerColourCodes = MakeTable(false);

void UseColourCodeTable(const ColourCodeTable& table) { g_table = &table; }

// Writes the pieces between codes and changes the colour at each code. A backtick
// that starts no code of the table (another character follows it, or nothing) is
// shown as an ordinary character, and the search for codes goes on after it.
void WriteColour(Text text) {
  Console& c = TheConsole();
  size_t piece_start = 0;
  size_t at = text.find('`');
  while (at != Text::npos) {
    int colour = at + 1 < text.size() ? g_table->colour[static_cast<unsigned char>(text[at + 1])] : -1;
    if (colour < 0) {
      at = text.find('`', at + 1);
      continue;
    }
    if (at > piece_start) WritePiece(c, text, piece_start, at);
    ModelSetColour(c.model, colour);  // what SetColour does
    piece_start = at + 2;
    at = text.find('`', piece_start);
  }
  if (piece_start < text.size()) WritePiece(c, text, piece_start, text.size());
}

void WriteColourLine(Text text) {
  WriteColour(std::move(text));
  WriteLineEnd();
}
