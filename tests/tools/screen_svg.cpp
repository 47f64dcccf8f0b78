#include "screen_svg.h"

#include <stdexcept>

namespace {

// Blanks of this length or less inside a run of one colour stay in the run as
// spaces; a longer gap starts a new text element, which costs fewer bytes.
constexpr int kMaxGapInRun = 3;

// The PC blinks text about twice a second, half the time on and half off.
constexpr char kBlink[] =
    "<animate attributeName=\"opacity\" values=\"1;0\" dur=\"0.9s\" calcMode=\"discrete\" "
    "repeatCount=\"indefinite\"/>";

bool IsBlank(const TermCell& cell) { return cell.glyph.empty() || cell.glyph == U" "; }

// Characters XML does not allow in a document come out as the replacement character.
bool AllowedInXml(char32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

void AppendEscaped(std::string& out, const std::u32string& glyph) {
  for (char32_t c : glyph) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else AppendUtf8Bytes(out, AllowedInXml(c) ? c : U'\uFFFD');
  }
}

struct Style {
  std::string colour;
  bool blink;
  bool operator==(const Style&) const = default;
};

Style StyleOf(const TermCell& cell) { return Style{PaletteColour(cell.fg), cell.blink}; }

// Cells first..last of one row (1-based, inclusive) as one text element.
void AppendRun(std::string& out, const ScreenGrid& grid, int row, int first, int last) {
  Style style = StyleOf(grid.At(first, row));
  out += "<text x=\"" + std::to_string((first - 1) * kCellWidth) + "\" y=\"" +
         std::to_string((row - 1) * kCellHeight + kBaseline) + "\" fill=\"" + style.colour + "\">";
  if (style.blink) out += kBlink;
  for (int col = first; col <= last; ++col) {
    const TermCell& cell = grid.At(col, row);
    if (IsBlank(cell)) out += ' ';
    else AppendEscaped(out, cell.glyph);
  }
  out += "</text>\n";
}

// The first non-blank cell after `col` within the gap allowance, or 0.
int NextInRun(const ScreenGrid& grid, int row, int col, const Style& style) {
  for (int next = col + 1; next <= grid.cols && next - col - 1 <= kMaxGapInRun; ++next) {
    const TermCell& cell = grid.At(next, row);
    if (IsBlank(cell)) continue;
    return StyleOf(cell) == style ? next : 0;
  }
  return 0;
}

void AppendRow(std::string& out, const ScreenGrid& grid, int row) {
  int col = 1;
  while (col <= grid.cols) {
    if (IsBlank(grid.At(col, row))) {
      ++col;
      continue;
    }
    Style style = StyleOf(grid.At(col, row));
    int last = col;
    while (int next = NextInRun(grid, row, last, style)) last = next;
    AppendRun(out, grid, row, col, last);
    col = last + 1;
  }
}

// The PC's cursor is an underline in the colour of the cell it sits on, blinking.
void AppendCursor(std::string& out, const ScreenGrid& grid) {
  if (!grid.cursor_visible) return;
  if (grid.cursor.col < 1 || grid.cursor.col > grid.cols || grid.cursor.row < 1 || grid.cursor.row > grid.rows) return;
  constexpr int kHeight = 3;
  out += "<rect x=\"" + std::to_string((grid.cursor.col - 1) * kCellWidth) + "\" y=\"" +
         std::to_string(grid.cursor.row * kCellHeight - kHeight - 1) + "\" width=\"" + std::to_string(kCellWidth) +
         "\" height=\"" + std::to_string(kHeight) + "\" fill=\"" +
         PaletteColour(grid.At(grid.cursor.col, grid.cursor.row).fg) + "\">" + kBlink + "</rect>\n";
}

}  // namespace

const TermCell& ScreenGrid::At(int col, int row) const {
  if (col < 1 || col > cols || row < 1 || row > rows) throw std::out_of_range("ScreenGrid: cell out of range");
  return cells.at(static_cast<size_t>((row - 1) * cols + (col - 1)));
}

ScreenGrid CaptureScreen(const PtyTerminal& term) {
  ScreenGrid grid;
  grid.cols = term.Cols();
  grid.rows = term.Rows();
  for (int row = 1; row <= grid.rows; ++row)
    for (int col = 1; col <= grid.cols; ++col) grid.cells.push_back(term.Cell(col, row));
  grid.cursor = term.Cursor();
  grid.cursor_visible = term.CursorVisible();
  return grid;
}

std::string PaletteColour(int index) {
  // Indexed by the terminal's palette, where 1 is red and 4 is blue.
  static const char* const kColours[16] = {
      "#000000", "#AA0000", "#00AA00", "#AA5500", "#0000AA", "#AA00AA", "#00AAAA", "#AAAAAA",
      "#555555", "#FF5555", "#55FF55", "#FFFF55", "#5555FF", "#FF55FF", "#55FFFF", "#FFFFFF",
  };
  if (index < 0 || index > 15) return kColours[7];
  return kColours[index];
}

std::string ScreenSvg(const ScreenGrid& grid) {
  const std::string width = std::to_string(grid.cols * kCellWidth);
  const std::string height = std::to_string(grid.rows * kCellHeight);
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height +
                    "\" viewBox=\"0 0 " + width + " " + height +
                    "\" font-family=\"DejaVu Sans Mono, Consolas, monospace\" font-size=\"" +
                    std::to_string(kFontSize) + "\" xml:space=\"preserve\">\n";
  out += "<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"#000000\"/>\n";
  for (int row = 1; row <= grid.rows; ++row) AppendRow(out, grid, row);
  AppendCursor(out, grid);
  out += "</svg>\n";
  return out;
}
