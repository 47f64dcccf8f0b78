// The diff renderer: front buffer against the model, emitting only what changed.

#include "console/render/renderer.h"

#include <algorithm>


int SgrForegroundCode(int colour) {
  // The PC orders its colours blue-green-red; SGR orders them red-green-blue.
  static const int kCodes[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  return kCodes[colour & 15];
}

void RendererReset(Renderer& r, int cols, int rows, int col, int row) {
  r.cols = cols;
  r.rows = rows;
  r.front.assign(static_cast<size_t>(cols) * rows, ScreenCell{});
  r.col = col;
  r.row = row;
  r.fg = -1;
  r.blink = -1;
  r.bg = -1;
  r.content_unknown = false;
}

void RendererUse(Renderer& r, const TerminalProfile& profile) { r.profile = profile; }

void RendererForgetContent(Renderer& r) { r.content_unknown = true; }

void RendererRedrawAll(Renderer& r) {
  for (ScreenCell& cell : r.front) cell.known = false;
}

// ---- Cells ------------------------------------------------------------------

static inline bool IsBlank(const ScreenCell& c) { return c.byte == ' ' || c.byte == 0; }

static inline bool IsKnownBlank(const ScreenCell& c) { return c.known && IsBlank(c); }

// A blank looks the same in any colour: the background is never set.
static inline bool SameLook(const ScreenCell& model, const ScreenCell& front) {
  if (!front.known) return false;
  if (IsBlank(model) && IsBlank(front)) return true;
  return model.byte == front.byte && (model.attr & 0x8F) == (front.attr & 0x8F);
}

static ScreenCell& Front(Renderer& r, int col, int row) {
  return r.front[static_cast<size_t>(row - 1) * r.cols + (col - 1)];
}

static inline bool Dirty(const ScreenCell& model, const ScreenCell& front) { return model.known && !SameLook(model, front); }

// A row the terminal already shows as the model has it needs nothing at all.
static bool RowChanged(const ScreenCell* model, const ScreenCell* front, int cols) {
  for (int i = 0; i < cols; ++i)
    if (Dirty(model[i], front[i])) return true;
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

// The shortest bytes that take the cursor from where the renderer knows it to (col, row).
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
    if (col > 1) consider("\r" + Csi(col - 1, 'C'));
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

static std::string ForegroundCode(const Renderer& r, int fg) {
  return std::to_string(SgrForegroundCode(r.profile.bold_brights ? (fg & 7) : fg));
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
    if (bg) AddParam(params, "40");
    if (r.profile.bold_brights && (fg & 8)) AddParam(params, "1");
    AddParam(params, ForegroundCode(r, fg));
  } else {
    if (r.blink != blink) AddParam(params, blink ? "5" : "25");
    if (r.bg != bg) AddParam(params, bg ? "40" : "49");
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
  // After the last column the terminal waits to wrap; its column is then not to be trusted.
  r.col = (col == r.cols) ? 0 : col + 1;
}

// Rewriting the clean cells between the cursor and the next change, when that is
// cheaper than a cursor move and needs no colour change.
static bool GapIsCheap(Renderer& r, const ScreenModel& m, int row, int target) {
  if (r.row != row || r.col <= 0 || r.col >= target) return false;
  size_t bytes = 0;
  for (int c = r.col; c < target; ++c) {
    const ScreenCell& cell = ModelCell(m, c, row);
    if (!cell.known || !Front(r, c, row).known) return false;
    if (!IsBlank(cell) && ((cell.attr & kAttrForeground) != r.fg || ((cell.attr & kAttrBlink) != 0) != (r.blink == 1)))
      return false;
    bytes += IsBlank(cell) ? 1 : GlyphBytes(r.profile.set, cell.byte).size();
  }
  return bytes < CursorMove(r, target, row).size();
}

static void RenderRow(Renderer& r, const ScreenModel& m, int row, std::string& out) {
  // Column c of the row is [c - 1]. Drawing a cell changes only that cell's front copy.
  const ScreenCell* model = &ModelCell(m, 1, row);
  const ScreenCell* front = &Front(r, 1, row);
  if (!RowChanged(model, front, r.cols)) return;
  // The row's tail of blanks can be erased with one sequence instead of spaces.
  int tail = r.cols + 1;
  while (tail > 1 && IsKnownBlank(model[tail - 2])) --tail;
  int first_dirty_in_tail = 0;
  int dirty_in_tail = 0;
  for (int c = tail; c <= r.cols; ++c) {
    if (!Dirty(model[c - 1], front[c - 1])) continue;
    if (!first_dirty_in_tail) first_dirty_in_tail = c;
    ++dirty_in_tail;
  }
  bool erase_tail = dirty_in_tail > 3;
  int last = erase_tail ? tail - 1 : r.cols;

  for (int c = 1; c <= last; ++c) {
    if (!Dirty(model[c - 1], front[c - 1])) continue;
    if (GapIsCheap(r, m, row, c)) {
      while (r.col < c) WriteCell(r, m, r.col, row, out);
    } else {
      MoveCursor(r, c, row, out);
    }
    WriteCell(r, m, c, row, out);
  }
  if (erase_tail) {
    MoveCursor(r, first_dirty_in_tail, row, out);
    BackgroundReady(r, model[first_dirty_in_tail - 1].attr, out);
    out += "\x1b[K";
    for (int c = first_dirty_in_tail; c <= r.cols; ++c) Front(r, c, row) = ScreenCell{' ', kStartAttribute, true};
  }
}

// The terminal's own content moves up with line feeds on the bottom row, so what
// stood above the program's output is kept, not repainted or lost.
static void CatchUpScrolls(Renderer& r, const ScreenModel& m, int scrolls, std::string& out) {
  int k = std::min(scrolls, r.rows);
  if (k <= 0) return;
  MoveCursor(r, r.col > 0 ? r.col : 1, r.rows, out);
  BackgroundReady(r, m.attr, out);
  out.append(static_cast<size_t>(k), '\n');
  std::move(r.front.begin() + static_cast<long>(k) * r.cols, r.front.end(), r.front.begin());
  std::fill(r.front.end() - static_cast<long>(k) * r.cols, r.front.end(), ScreenCell{' ', kStartAttribute, true});
}

// A screen that is to be mostly blank is quicker cleared whole, but only when the
// program has taken over every cell: clearing would wipe cells it never wrote.
static void ClearWhenCheaper(Renderer& r, const ScreenModel& m, std::string& out) {
  long blanks_needed = 0;
  long already_right = 0;
  for (size_t i = 0; i < m.cells.size(); ++i) {
    const ScreenCell& cell = m.cells[i];
    if (!cell.known) return;
    if (IsBlank(cell)) {
      if (!IsKnownBlank(r.front[i])) ++blanks_needed;
    } else if (SameLook(cell, r.front[i])) {
      ++already_right;
    }
  }
  if (blanks_needed <= already_right * 2 + 16) return;
  BackgroundReady(r, m.attr, out);
  out += "\x1b[2J";
  std::fill(r.front.begin(), r.front.end(), ScreenCell{' ', kStartAttribute, true});
}

// After a resize the terminal has reflowed or cut its content: start over clean. On
// a terminal drawn on black the clear is in the terminal's own colours, as cells the
// program never wrote have them; the program's own cells are then all drawn again.
// Black still in force from before is taken off for the clear as well.
static void StartOverClean(Renderer& r, const ScreenModel& m, std::string& out) {
  bool black = r.profile.on_black;
  bool reset_first = black || r.bg == 1;
  RendererReset(r, m.cols, m.rows, 1, 1);
  out += reset_first ? "\x1b[0m\x1b[H\x1b[2J" : "\x1b[H\x1b[2J";
  if (!black) std::fill(r.front.begin(), r.front.end(), ScreenCell{' ', kStartAttribute, true});
  r.jumped = true;
}

void RenderScreen(Renderer& r, const ScreenModel& m, int scrolls, std::string& out) {
  const size_t frame_start = out.size();
  r.frame_row = r.row;
  r.jumped = false;
  if (r.content_unknown || r.cols != m.cols || r.rows != m.rows) {
    StartOverClean(r, m, out);
    scrolls = 0;
  }
  CatchUpScrolls(r, m, scrolls, out);
  ClearWhenCheaper(r, m, out);
  for (int row = 1; row <= r.rows; ++row) RenderRow(r, m, row, out);
  bool hide = r.jumped;
  MoveCursor(r, m.col, m.row, out);
  if (hide) {
    out.insert(frame_start, "\x1b[?25l");
    out += "\x1b[?25h";
  }
}
