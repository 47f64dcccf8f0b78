// The diff renderer: front buffer against the model, emitting only what changed, on
// the part of the screen that the window shows.

#include "console/render/renderer.h"

#include <algorithm>

#include "console/charset/char_sets.h"

namespace {

constexpr int kCols = ScreenModel::cols;
constexpr int kRows = ScreenModel::rows;

// A cell the terminal shows blank, in whatever background the profile draws on.
constexpr ScreenCell kBlank{' ', kStartAttribute, true};

}  // namespace

int SgrForegroundCode(int colour) {
  // The PC orders its colours blue-green-red; SGR orders them red-green-blue.
  static const int kCodes[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  return kCodes[colour & 15];
}

// ---- Where the screen lies on the window ------------------------------------------

// The screen's columns and rows that the window shows.
static int FirstCol(const Renderer& r) { return std::max(1, 1 - r.col_shift); }
static int LastCol(const Renderer& r) { return std::min(kCols, r.cols - r.col_shift); }
static int FirstRow(const Renderer& r) { return std::max(1, 1 - r.row_shift); }
static int LastRow(const Renderer& r) { return std::min(kRows, r.rows - r.row_shift); }

static bool Shown(const Renderer& r, int col, int row) {
  return col >= FirstCol(r) && col <= LastCol(r) && row >= FirstRow(r) && row <= LastRow(r);
}

// True where the window has cells beside, above or below the screen.
static bool WindowHasMore(const Renderer& r) {
  return r.col_shift > 0 || r.row_shift > 0 || kCols + r.col_shift < r.cols || kRows + r.row_shift < r.rows;
}

// The row shift that keeps the cursor's row on the window, moving as little as it
// can from `shift`. A window of the screen's height or more keeps the screen whole.
static int RowShiftFor(const Renderer& r, int shift, int cursor_row) {
  if (r.rows >= kRows) return std::clamp(shift, 0, r.rows - kRows);
  shift = std::clamp(shift, r.rows - kRows, 0);
  if (cursor_row + shift < 1) return 1 - cursor_row;
  if (cursor_row + shift > r.rows) return r.rows - cursor_row;
  return shift;
}

// The column shift that keeps the cursor's column on the window: where it leaves the
// window, the view jumps to put it mid-window, so typing along a line redraws seldom.
static int ColShiftFor(const Renderer& r, int shift, int cursor_col) {
  if (r.cols >= kCols) return 0;
  shift = std::clamp(shift, r.cols - kCols, 0);
  if (cursor_col + shift >= 1 && cursor_col + shift <= r.cols) return shift;
  return std::clamp(r.cols / 2 + 1 - cursor_col, r.cols - kCols, 0);
}

static ScreenCell& Front(Renderer& r, int col, int row) {
  return r.front[static_cast<size_t>(row - 1) * kCols + (col - 1)];
}

// What the window does not show it does not hold for us either.
static void ForgetHidden(Renderer& r) {
  for (int row = 1; row <= kRows; ++row)
    for (int col = 1; col <= kCols; ++col)
      if (!Shown(r, col, row)) Front(r, col, row).known = false;
}

static void MarkShownBlank(Renderer& r) {
  for (int row = FirstRow(r); row <= LastRow(r); ++row)
    for (int col = FirstCol(r); col <= LastCol(r); ++col) Front(r, col, row) = kBlank;
}

// ---- Set-up -----------------------------------------------------------------

// Colours in force in another form than the new profile's are to be set again.
void RendererUse(Renderer& r, const TerminalProfile& profile) {
  if (profile.direct_colour != r.profile.direct_colour || profile.bold_brights != r.profile.bold_brights) {
    r.fg = -1;
    r.blink = -1;
    r.bg = -1;
  }
  r.profile = profile;
}

ScreenPos RendererReset(Renderer& r, int cols, int rows, int col, int row) {
  r.cols = cols;
  r.rows = rows;
  r.front.assign(static_cast<size_t>(kCols) * kRows, ScreenCell{});
  r.fg = -1;
  r.blink = -1;
  r.bg = -1;
  r.outside_blank = false;
  r.col_shift = 0;
  r.row_shift = 0;
  if (col <= 0 || row <= 0) {
    r.col = 0;
    r.row = 0;
    r.content_unknown = true;
    return {1, 1};
  }
  r.col = std::min(col, cols);
  r.row = std::min(row, rows);
  r.content_unknown = false;
  // The screen's top row is the window's where the cursor is on the screen so;
  // lower down in a tall window, the cursor's row is the screen's last.
  r.row_shift = std::max(0, r.row - kRows);
  return {std::min(r.col, kCols), r.row - r.row_shift};
}

// The view is placed anew from the top left, whatever the old window showed: the
// next frame shows the whole screen where the cursor's cell fits, else the part of it
// nearest the top left that holds the cursor.
void RendererResize(Renderer& r, int cols, int rows) {
  r.cols = cols;
  r.rows = rows;
  r.col_shift = 0;
  r.row_shift = 0;
  r.content_unknown = true;
}

void RendererForgetContent(Renderer& r) { r.content_unknown = true; }

void RendererRedrawAll(Renderer& r) {
  for (ScreenCell& cell : r.front) cell.known = false;
}

// ---- Cells ------------------------------------------------------------------

static inline bool IsBlank(const ScreenCell& c) { return c.byte == ' ' || c.byte == 0; }

static inline bool IsKnownBlank(const ScreenCell& c) { return c.known && IsBlank(c); }

// A blank looks the same in any colour: the background is set by the profile alone.
static inline bool SameLook(const ScreenCell& model, const ScreenCell& front) {
  if (!front.known) return false;
  if (IsBlank(model) && IsBlank(front)) return true;
  return model.byte == front.byte && (model.attr & 0x8F) == (front.attr & 0x8F);
}

static inline bool Dirty(const ScreenCell& model, const ScreenCell& front) {
  return model.known && !SameLook(model, front);
}

// A row the terminal already shows as the model has it needs nothing at all.
static bool RowChanged(const ScreenCell* model, const ScreenCell* front, int first, int last) {
  for (int c = first; c <= last; ++c)
    if (Dirty(model[c - 1], front[c - 1])) return true;
  return false;
}

// ---- Cursor moves -----------------------------------------------------------

static std::string Csi(int n, char final_byte) {
  if (n == 1) return std::string("\x1b[") + final_byte;
  return "\x1b[" + std::to_string(n) + final_byte;
}

static std::string AbsoluteMove(int col, int row) {
  if (col == 1) return row == 1 ? "\x1b[H" : "\x1b[" + std::to_string(row) + "H";
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// The shortest bytes that take the cursor from where the renderer knows it to (col,
// row) of the window.
static std::string CursorMove(const Renderer& r, int col, int row) {
  if (r.row == row && r.col == col) return "";
  std::string best = AbsoluteMove(col, row);
  auto consider = [&best](std::string s) {
    if (s.size() < best.size()) best = std::move(s);
  };
  if (r.row == row) {
    if (col == 1) consider("\r");
    if (r.col > 0 && col > r.col) consider(Csi(col - r.col, 'C'));
    if (r.col > 0 && col < r.col) consider(Csi(r.col - col, 'D'));
    if (col > 1) consider(std::string("\r").append(Csi(col - 1, 'C')));
  } else if (r.row > 0 && row > r.row && row - r.row <= 3) {
    // Line feeds move straight down (output post-processing is off in raw mode).
    std::string down(static_cast<size_t>(row - r.row), '\n');
    if (col == 1) consider("\r" + down);
    if (r.col > 0 && col == r.col) consider(down);
  }
  return best;
}

static void MoveCursor(Renderer& r, int col, int row, std::string& out) {
  std::string move = CursorMove(r, col, row);
  if (!move.empty() && row != r.frame_row) r.jumped = true;
  out += move;
  r.col = col;
  r.row = row;
}

// ---- Colours ----------------------------------------------------------------

// The PC's sixteen colours as its VGA palette has them, 0xRRGGBB, by colour number.
constexpr std::uint32_t kVgaPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                           0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                           0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

std::uint32_t VgaColour(int colour) { return kVgaPalette[colour & 15]; }

// "38;2;R;G;B" or "48;2;R;G;B": the colour itself, whatever the terminal's palette.
static std::string DirectColourCode(int selector, int colour) {
  const std::uint32_t rgb = VgaColour(colour);
  return std::to_string(selector) + ";2;" + std::to_string(rgb >> 16) + ";" + std::to_string((rgb >> 8) & 0xFF) + ";" +
         std::to_string(rgb & 0xFF);
}

static std::string ForegroundCode(const Renderer& r, int fg) {
  if (r.profile.direct_colour) return DirectColourCode(38, fg);
  return std::to_string(SgrForegroundCode(r.profile.bold_brights ? (fg & 7) : fg));
}

// Black as the background: the PC's own black where the terminal shows any colour,
// else the palette's first colour.
static std::string BlackBackgroundCode(const Renderer& r) {
  return r.profile.direct_colour ? DirectColourCode(48, 0) : "40";
}

static void AddParam(std::string& params, const std::string& p) {
  if (!params.empty()) params += ';';
  params += p;
}

static void SetTerminalColour(Renderer& r, std::uint8_t attr, std::string& out) {
  int fg = attr & kAttrForeground;
  int blink = (attr & kAttrBlink) ? 1 : 0;
  int bg = r.profile.on_black ? 1 : 0;
  if (r.fg == fg && r.blink == blink && r.bg == bg) return;
  std::string params;
  if (r.fg < 0 || r.blink < 0 || r.bg < 0) {
    // Unknown state: start from the terminal's defaults, background included.
    params = "0";
    if (blink) AddParam(params, "5");
    if (bg) AddParam(params, BlackBackgroundCode(r));
    if (r.profile.bold_brights && (fg & 8)) AddParam(params, "1");
    AddParam(params, ForegroundCode(r, fg));
  } else {
    if (r.blink != blink) AddParam(params, blink ? "5" : "25");
    if (r.bg != bg) AddParam(params, bg ? BlackBackgroundCode(r) : "49");
    if (r.profile.bold_brights && (r.fg & 8) != (fg & 8)) AddParam(params, (fg & 8) ? "1" : "22");
    if (r.profile.bold_brights ? (r.fg & 7) != (fg & 7) : r.fg != fg) AddParam(params, ForegroundCode(r, fg));
  }
  out += "\x1b[" + params + 'm';
  r.fg = fg;
  r.blink = blink;
  r.bg = bg;
}

// Blanks, erasures and scrolled-in rows take the background in force: on a terminal
// drawn on black it must be set first, and black taken off where it no longer is.
static void BackgroundReady(Renderer& r, std::uint8_t attr, std::string& out) {
  if (r.profile.on_black ? r.bg != 1 : r.bg == 1) SetTerminalColour(r, attr, out);
}

// True where an erase leaves its cells as the profile draws blanks: on black only
// where the terminal's erases take the background in force.
static bool ErasesDrawBlanks(const Renderer& r) { return !r.profile.on_black || r.profile.background_erase; }

// ---- Drawing ----------------------------------------------------------------

static void WriteCell(Renderer& r, const ScreenModel& m, int col, int row, std::string& out) {
  const ScreenCell& cell = ModelCell(m, col, row);
  if (IsBlank(cell)) {
    BackgroundReady(r, cell.attr, out);
    out += ' ';
  } else {
    SetTerminalColour(r, cell.attr, out);
    out += GlyphBytes(r.profile.set, cell.byte);
  }
  Front(r, col, row) = cell;
  // After the window's last column the terminal waits to wrap; its column is then not
  // to be trusted.
  const int window_col = col + r.col_shift;
  r.col = (window_col == r.cols) ? 0 : window_col + 1;
}

// Rewriting the clean cells between the cursor and the next change, when that is
// cheaper than a cursor move and needs no colour change.
static bool GapIsCheap(Renderer& r, const ScreenModel& m, int row, int target) {
  const int window_row = row + r.row_shift;
  if (r.row != window_row || r.col <= 0) return false;
  const int from = r.col - r.col_shift;  // the screen's column under the cursor
  if (from < FirstCol(r) || from >= target) return false;
  size_t bytes = 0;
  for (int c = from; c < target; ++c) {
    const ScreenCell& cell = ModelCell(m, c, row);
    if (!cell.known || !Front(r, c, row).known) return false;
    if (!IsBlank(cell) && ((cell.attr & kAttrForeground) != r.fg || ((cell.attr & kAttrBlink) != 0) != (r.blink == 1)))
      return false;
    bytes += IsBlank(cell) ? 1 : GlyphBytes(r.profile.set, cell.byte).size();
  }
  return bytes < CursorMove(r, target + r.col_shift, window_row).size();
}

static void RenderRow(Renderer& r, const ScreenModel& m, int row, std::string& out) {
  // Column c of the row is [c - 1]. Drawing a cell changes only that cell's front copy.
  const int first = FirstCol(r);
  const int last = LastCol(r);
  const int window_row = row + r.row_shift;
  const ScreenCell* model = &ModelCell(m, 1, row);
  const ScreenCell* front = &Front(r, 1, row);
  if (!RowChanged(model, front, first, last)) return;
  // The row's tail of blanks can be erased with one sequence instead of spaces, where
  // the erase gives the blank's background and wipes nothing beside the screen that
  // the shell wrote.
  int tail = last + 1;
  if (ErasesDrawBlanks(r) && (last + r.col_shift >= r.cols || r.outside_blank))
    while (tail > first && IsKnownBlank(model[tail - 2])) --tail;
  int first_dirty_in_tail = 0;
  int dirty_in_tail = 0;
  for (int c = tail; c <= last; ++c) {
    if (!Dirty(model[c - 1], front[c - 1])) continue;
    if (!first_dirty_in_tail) first_dirty_in_tail = c;
    ++dirty_in_tail;
  }
  bool erase_tail = dirty_in_tail > 3;
  int end = erase_tail ? tail - 1 : last;

  for (int c = first; c <= end; ++c) {
    if (!Dirty(model[c - 1], front[c - 1])) continue;
    if (GapIsCheap(r, m, row, c)) {
      while (r.col - r.col_shift < c) WriteCell(r, m, r.col - r.col_shift, row, out);
    } else {
      MoveCursor(r, c + r.col_shift, window_row, out);
    }
    WriteCell(r, m, c, row, out);
  }
  if (erase_tail) {
    MoveCursor(r, first_dirty_in_tail + r.col_shift, window_row, out);
    BackgroundReady(r, model[first_dirty_in_tail - 1].attr, out);
    out += "\x1b[K";
    for (int c = first_dirty_in_tail; c <= last; ++c) Front(r, c, row) = kBlank;
  }
}

// What the window shows moves up k rows in the front copy; `fill` is what the rows
// that come in at the bottom hold.
static void ShiftFrontUp(Renderer& r, int k, ScreenCell fill) {
  std::move(r.front.begin() + static_cast<long>(k) * kCols, r.front.end(), r.front.begin());
  std::fill(r.front.end() - static_cast<long>(k) * kCols, r.front.end(), fill);
}

// The window's own content moves up k rows: line feeds on its bottom row.
static void ScrollWindow(Renderer& r, const ScreenModel& m, int k, std::string& out) {
  MoveCursor(r, r.col > 0 ? r.col : 1, r.rows, out);
  BackgroundReady(r, m.attr, out);
  out.append(static_cast<size_t>(k), '\n');
}

// The terminal's own content moves up with line feeds on the bottom row, so what
// stood above the program's output is kept, not repainted or lost. A screen that
// still stands among the shell's lines above the bottom of a tall window moves down
// the window instead, as the terminal's own writing would: what it shows stays where
// it is on the window.
static void CatchUpScrolls(Renderer& r, const ScreenModel& m, int scrolls, std::string& out) {
  int k = std::min(scrolls, kRows);
  if (k <= 0) return;
  if (!r.outside_blank) {
    const int slide = std::min(k, r.rows - kRows - r.row_shift);
    if (slide > 0) {
      r.row_shift += slide;
      ShiftFrontUp(r, slide, ScreenCell{});  // the rows it moved onto are the shell's
      k -= slide;
    }
  }
  if (k > 0) {
    ScrollWindow(r, m, k, out);
    // Rows scrolled in, or moved up from below the screen, are blank; on black they
    // are drawn again, as only the background of the erase is known there.
    ShiftFrontUp(r, k, r.profile.on_black ? ScreenCell{} : kBlank);
  }
  ForgetHidden(r);
}

// After a resize the terminal has reflowed or cut its content, after a stop the shell
// wrote on it, and where the cursor was not reported nothing is known of it: start
// over clean, the cursor at home. On a terminal drawn on black the clear is in the
// terminal's own colours, as cells the program never wrote have them; the program's
// own cells are then all drawn again. Black still in force from before is taken off
// for the clear as well. The screen is placed anew: whole at the top left where the
// window holds it, else with the cursor's cell in sight.
static void StartOverClean(Renderer& r, const ScreenModel& m, std::string& out) {
  const bool reset_first = r.profile.on_black || r.bg == 1;
  r.row_shift = RowShiftFor(r, r.rows >= kRows ? 0 : r.row_shift, m.row);
  r.col_shift = ColShiftFor(r, r.col_shift, m.col);
  r.fg = -1;
  r.blink = -1;
  r.bg = -1;
  RendererRedrawAll(r);
  out += reset_first ? "\x1b[0m\x1b[H\x1b[2J" : "\x1b[H\x1b[2J";
  r.col = 1;
  r.row = 1;
  if (!r.profile.on_black) MarkShownBlank(r);
  r.outside_blank = true;
  r.content_unknown = false;
  r.jumped = true;
}

// The cursor's cell stays on a window smaller than the screen. A move down scrolls
// the window's content up, as the terminal's own writing would (cells the program
// never wrote move with it); any other move draws the window anew.
static void FollowCursor(Renderer& r, const ScreenModel& m, std::string& out) {
  const int row_shift = RowShiftFor(r, r.row_shift, m.row);
  const int col_shift = ColShiftFor(r, r.col_shift, m.col);
  if (row_shift == r.row_shift && col_shift == r.col_shift) return;
  if (col_shift != r.col_shift || row_shift > r.row_shift) {
    r.row_shift = row_shift;
    r.col_shift = col_shift;
    StartOverClean(r, m, out);
    return;
  }
  ScrollWindow(r, m, r.row_shift - row_shift, out);
  r.row_shift = row_shift;
  ForgetHidden(r);
}

// A screen that is to be mostly blank is quicker cleared whole, but only when the
// program has taken over every cell the window holds: clearing would wipe cells it
// never wrote. Nor where the clear would not be on black as the blanks are.
static void ClearWhenCheaper(Renderer& r, const ScreenModel& m, std::string& out) {
  if (!ErasesDrawBlanks(r) || (!r.outside_blank && WindowHasMore(r))) return;
  long blanks_needed = 0;
  long already_right = 0;
  for (int row = FirstRow(r); row <= LastRow(r); ++row) {
    for (int col = FirstCol(r); col <= LastCol(r); ++col) {
      const ScreenCell& cell = ModelCell(m, col, row);
      const ScreenCell& front = Front(r, col, row);
      if (!cell.known) return;
      if (IsBlank(cell)) {
        if (!IsKnownBlank(front)) ++blanks_needed;
      } else if (SameLook(cell, front)) {
        ++already_right;
      }
    }
  }
  if (blanks_needed <= already_right * 2 + 16) return;
  BackgroundReady(r, m.attr, out);
  out += "\x1b[2J";
  MarkShownBlank(r);
}

void RenderScreen(Renderer& r, const ScreenModel& m, int scrolls, std::string& out) {
  const size_t frame_start = out.size();
  r.frame_row = r.row;
  r.jumped = false;
  // Once the program has cleared the screen, a window with room beside or below it
  // shows it at the top left with the rest cleared.
  if (r.content_unknown || (m.cleared && !r.outside_blank && WindowHasMore(r))) {
    StartOverClean(r, m, out);
  } else {
    CatchUpScrolls(r, m, scrolls, out);
    FollowCursor(r, m, out);
  }
  ClearWhenCheaper(r, m, out);
  for (int row = FirstRow(r); row <= LastRow(r); ++row) RenderRow(r, m, row, out);
  bool hide = r.jumped;
  MoveCursor(r, m.col + r.col_shift, m.row + r.row_shift, out);
  if (hide) {
    out.insert(frame_start, "\x1b[?25l");
    out += "\x1b[?25h";
  }
}
