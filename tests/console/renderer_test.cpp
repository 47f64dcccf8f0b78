// The renderer against a real terminal emulator: whatever the model holds, the
// terminal must show after one render, and cells the program never wrote stay as
// the terminal had them.

#include "console/render/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "console/charset/char_sets.h"
#include "pc_palette.h"
#include "pty_terminal.h"
#include "tests/support/pc_glyphs.h"

namespace {

// Every known cell of the model as the terminal shows it, on the background given;
// blanks in any colour.
void ExpectTerminalShowsModelOn(const PtyTerminal& term, const ScreenModel& m, int bg, const std::string& context) {
  // Coordinates are 1-based, column before row. A failed ASSERT leaves only this helper, so a
  // caller that loops has to ask HasFatalFailure() itself to stop.
  for (int r = 1; r <= m.rows; ++r) {
    for (int c = 1; c <= m.cols; ++c) {
      const ScreenCell& cell = ModelCell(m, c, r);
      // A cell the program never wrote may hold anything the terminal had before, so there is
      // nothing to compare it with.
      if (!cell.known) continue;
      TermCell t = term.Cell(c, r);
      char32_t shown = t.glyph.empty() ? U' ' : t.glyph[0];
      char32_t want = PcCodePoint(cell.byte);
      ASSERT_EQ(static_cast<int>(shown), static_cast<int>(want)) << context << " at " << c << "," << r;
      // On a blank, neither colour, blink nor background is compared here. A test that cares about
      // the background of blanks needs its own check, as the tests with a black background have.
      if (want == U' ') continue;
      // The low four bits of the attribute are the foreground and bit 7 is blink: 0x8E means
      // colour 14, blinking. Bits 4 to 6 are not looked at, since the background comes from the
      // caller.
      ASSERT_EQ(t.fg, kTerminalColour[cell.attr & 15]) << context << " at " << c << "," << r;
      ASSERT_EQ(t.blink, (cell.attr & 0x80) != 0) << context << " at " << c << "," << r;
      ASSERT_EQ(t.bg, bg) << context << " at " << c << "," << r;
    }
  }
  ASSERT_EQ(term.Cursor().col, m.col) << context;
  ASSERT_EQ(term.Cursor().row, m.row) << context;
}

// The same on a terminal whose background is never set.
void ExpectTerminalShowsModel(const PtyTerminal& term, const ScreenModel& m, const std::string& context) {
  // The emulator reports -1 for a cell that has its default background.
  ExpectTerminalShowsModelOn(term, m, -1, context);
}

TEST(Renderer, RandomScreensShowExactly) {
  // The fixed seed repeats the same run with the same standard library. Another library may turn
  // the same numbers into other values, so the round and step in a failure message hold for one
  // build only.
  std::mt19937 rng(1234);
  for (int round = 0; round < 20; ++round) {
    PtyTerminal term(80, 25);
    ScreenModel m;
    ModelReset(m, 1, 1);
    // Clearing first makes every cell known, so from the first frame on the whole 80 by 25 screen
    // is compared.
    ModelClear(m);
    Renderer r;
    RendererReset(r, 80, 25, 1, 1);
    for (int step = 0; step < 30; ++step) {
      // Up to 40 operations go into one frame, so the renderer sees only their end result and the
      // scrolls. The renderer and terminal live on through all 30 steps, so an error in what the
      // renderer thinks is shown can surface in a later frame.
      int ops = std::uniform_int_distribution<>(1, 40)(rng);
      for (int i = 0; i < ops; ++i) {
        // Out of 100 draws, 2 clear, 10 move the cursor, 8 set a colour, 4 end a line and 76 write
        // a run of text. Of those 76, 16 write only spaces.
        int what = std::uniform_int_distribution<>(0, 99)(rng);
        if (what < 2) {
          ModelClear(m);
        } else if (what < 12) {
          ModelPlaceCursor(m, std::uniform_int_distribution<>(1, 80)(rng), std::uniform_int_distribution<>(1, 25)(rng));
        } else if (what < 20) {
          ModelSetColour(m, std::uniform_int_distribution<>(0, 31)(rng));
        } else if (what < 24) {
          ModelLineEnd(m);
        } else {
          int len = std::uniform_int_distribution<>(1, 30)(rng);
          bool spaces = what < 40;
          for (int k = 0; k < len; ++k) {
            int b = spaces ? ' ' : std::uniform_int_distribution<>(0, 255)(rng);
            // Backspace, line feed and carriage return are kept out, and line ends come from
            // ModelLineEnd instead. Other control bytes stay in, as they have glyphs of their own
            // to show.
            if (b == 8 || b == 10 || b == 13) b = 'x';
            ModelPutByte(m, static_cast<std::uint8_t>(b));
          }
        }
      }
      std::string out;
      RenderScreen(r, m, ModelTakeScrolls(m), out);
      term.Preload(out);
      ExpectTerminalShowsModel(term, m, "round " + std::to_string(round) + " step " + std::to_string(step));
      // Without this the loops would go on after a mismatch and report it again at each later
      // step.
      if (HasFatalFailure()) return;
    }
  }
}

// The glyphs a terminal of the set shows for the bytes 0x80-0xFF.
std::u32string HighHalf(CharSet set) {
  // Index 0 stands for byte 0x80, so byte 0xDB is found at index 0x5B. For sets other than code
  // page 437 each entry is the replacement character, which makes a high byte sent by mistake
  // visible.
  std::u32string glyphs(128, U'\0');
  // The counter is an int because an unsigned char could never reach 0x100 and the loop would not
  // end.
  for (int b = 0x80; b < 0x100; ++b)
    glyphs[b - 0x80] = set == CharSet::kCp437 ? PcCodePoint(static_cast<unsigned char>(b)) : U'\uFFFD';
  return glyphs;
}

// Any screen in code page 437 and ASCII, on black or not, with bright colours as
// such or as bold, on a terminal whose erases take the background in force or keep the
// default one: the glyphs as the set sends them, bright colours bold where the profile
// says so, and every cell the program wrote or cleared on black where the terminal is
// light (never on black elsewhere); where the terminal shows any colour, each colour
// and the black as the VGA palette's values.
TEST(Renderer, EverySetAndBackgroundShowsTheModel) {
  std::mt19937 rng(99);
  // Seven kinds, each off black and on black, give 14 terminals of 40 frames each. Rows that leave
  // out the last field get no direct colour.
  const struct {
    CharSet set;
    bool bold_brights;
    bool background_erase;
    bool direct = false;
  } kinds[] = {{CharSet::kUtf8, false, true, true}, {CharSet::kUtf8, false, false, true}, {CharSet::kUtf8, false, true},
               {CharSet::kCp437, true, true},       {CharSet::kAscii, false, true},       {CharSet::kUtf8, true, true},
               {CharSet::kUtf8, false, false}};
  for (auto [set, bold_brights, background_erase, direct] : kinds) {
    for (bool black : {false, true}) {
      PtyTerminal term(80, 25);
      // The emulator must be set up to behave as the profile below claims, both in its erases and
      // in its reading of high bytes; otherwise the test would compare two different terminals.
      if (!background_erase) term.EraseWithDefaultBackground();
      const std::u32string high = HighHalf(set);
      if (set != CharSet::kUtf8) term.ReadHighBytesAs(high);
      // This line fills row 1 and leaves the cursor at column 1 of row 2, which is where the model
      // and the renderer are told to start.
      term.Preload("$ below the shell's lines\r\n");
      ScreenModel m;
      ModelReset(m, 1, 2);
      Renderer r;
      RendererReset(r, 80, 25, 1, 2);
      TerminalProfile profile;
      profile.set = set;
      profile.bold_brights = bold_brights;
      profile.on_black = black;
      profile.background_erase = background_erase;
      profile.direct_colour = direct;
      RendererUse(r, profile);
      for (int step = 0; step < 40; ++step) {
        for (int i = std::uniform_int_distribution<>(1, 30)(rng); i > 0; --i) {
          int what = std::uniform_int_distribution<>(0, 99)(rng);
          // Clears wait until step 21, because a clear makes every cell known. The frames before
          // it still have unwritten cells for the check that those are left alone.
          if (what < 2 && step > 20) ModelClear(m);
          else if (what < 12)
            ModelPlaceCursor(m, std::uniform_int_distribution<>(1, 80)(rng),
                             std::uniform_int_distribution<>(2, 25)(rng));
          else if (what < 22) ModelSetColour(m, std::uniform_int_distribution<>(0, 31)(rng));
          else if (what < 26) ModelLineEnd(m);
          else {
            int b = what < 40 ? ' ' : std::uniform_int_distribution<>(0, 255)(rng);
            ModelPutByte(m, static_cast<std::uint8_t>(b == 8 || b == 10 || b == 13 ? 'x' : b));
          }
        }
        std::string out;
        RenderScreen(r, m, ModelTakeScrolls(m), out);
        term.Preload(out);
        std::string context = "set " + std::to_string(static_cast<int>(set)) + (bold_brights ? " bold" : "") +
                              (black ? " on black" : "") + (background_erase ? "" : " erases in the default") +
                              (direct ? " in 24-bit colours" : "") + " step " + std::to_string(step);
        for (int row = 1; row <= 25; ++row) {
          for (int col = 1; col <= 80; ++col) {
            const ScreenCell& cell = ModelCell(m, col, row);
            TermCell t = term.Cell(col, row);
            // This also catches an erase that runs too far: on a terminal that erases in the
            // background in force, it would paint black over the shell's cells.
            if (!cell.known) {
              ASSERT_EQ(t.bg, -1) << context << " at " << col << "," << row << ": never written, left alone";
              continue;
            }
            // Blanks are included here, as the background is all that shows of them. With direct
            // colour black arrives as an RGB value, otherwise as palette entry 0.
            if (direct && black) {
              ASSERT_EQ(t.bg_rgb, 0x000000) << context << " at " << col << "," << row;
            } else {
              ASSERT_EQ(t.bg, black ? 0 : -1) << context << " at " << col << "," << row;
            }
            char32_t shown = t.glyph.empty() ? U' ' : t.glyph[0];
            // UTF-8 must show the exact glyph. For the other sets the helper judges, given the
            // same table of high glyphs that the terminal reads by.
            ASSERT_TRUE(set == CharSet::kUtf8 ? shown == PcCodePoint(cell.byte)
                                              : ShownInSingleByteSet(cell.byte, shown, high))
                << context << " at " << col << "," << row << ": byte " << int{cell.byte} << " shown as U+" << std::hex
                << static_cast<long>(shown);
            if (shown == U' ') continue;
            int fg = cell.attr & 15;
            // With bold brights, colour 12 must arrive as colour 4 in bold, while colour 4 itself
            // must arrive without bold. Otherwise colour 12 keeps its own entry and is not bold.
            bool bold = bold_brights && fg >= 8;
            if (direct) {
              ASSERT_EQ(t.fg_rgb, kVgaColour[fg]) << context << " at " << col << "," << row;
            } else {
              ASSERT_EQ(t.fg, kTerminalColour[bold ? fg - 8 : fg]) << context << " at " << col << "," << row;
            }
            ASSERT_EQ(t.bold, bold) << context << " at " << col << "," << row;
            ASSERT_EQ(t.blink, (cell.attr & 0x80) != 0) << context << " at " << col << "," << row;
          }
        }
      }
    }
  }
}

// The background's answer came late: every cell the program drew is drawn again on
// black, at once, and back off black where a later answer says so; cells it never
// drew keep the shell's.
TEST(Renderer, ALateChangeOfBackgroundRedrawsEveryCellDrawn) {
  PtyTerminal term(80, 25);
  term.Preload("$ wdkedit\r\n");
  ScreenModel m;
  ModelReset(m, 1, 2);
  Renderer r;
  RendererReset(r, 80, 25, 1, 2);
  ModelSetColour(m, 14);
  // The blanks around the word count as drawn cells too, and only their background can tell
  // whether they were drawn again.
  for (char ch : std::string("  yellow  ")) ModelPutByte(m, static_cast<std::uint8_t>(ch));
  ModelPlaceCursor(m, 1, 20);
  ModelSetColour(m, 3);
  for (char ch : std::string("cyan at the bottom")) ModelPutByte(m, static_cast<std::uint8_t>(ch));
  std::string out;
  RenderScreen(r, m, ModelTakeScrolls(m), out);
  term.Preload(out);
  // The first frame was drawn with no profile given; from there the background goes to black, off
  // it and back again.
  for (bool black : {true, false, true}) {
    TerminalProfile profile;
    profile.on_black = black;
    RendererUse(r, profile);
    // The model has not changed, and an unchanged model sends nothing, so the redraw has to be
    // asked for. The new profile is set first, so that the redraw uses it.
    RendererRedrawAll(r);
    out.clear();
    RenderScreen(r, m, ModelTakeScrolls(m), out);
    term.Preload(out);
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        const std::string at = std::to_string(col) + "," + std::to_string(row) + (black ? " on black" : "");
        // The condition reads as (known and black) ? 0 : -1, so unwritten cells must keep the
        // default background in all three passes.
        ASSERT_EQ(term.Cell(col, row).bg, ModelCell(m, col, row).known && black ? 0 : -1) << at;
      }
    }
    EXPECT_EQ(term.RowText(1), "$ wdkedit");
    ExpectTerminalShowsModelOn(term, m, black ? 0 : -1, black ? "on black" : "off black");
    out.clear();
    RenderScreen(r, m, ModelTakeScrolls(m), out);
    EXPECT_EQ(out, "") << "drawn whole in one frame";
  }
}

// The terminal's answer that it shows any colour came after the first frame: every cell
// drawn is drawn again in the VGA palette's values, also where its colour is the one
// still in force in the old form.
TEST(Renderer, ALateAnswerThatTheTerminalShowsAnyColourRedrawsInThePcsColours) {
  PtyTerminal term(80, 25);
  ScreenModel m;
  ModelReset(m, 1, 1);
  Renderer r;
  RendererReset(r, 80, 25, 1, 1);
  ModelClear(m);
  ModelSetColour(m, 9);
  for (char ch : std::string("light blue")) ModelPutByte(m, static_cast<std::uint8_t>(ch));
  std::string out;
  RenderScreen(r, m, ModelTakeScrolls(m), out);
  term.Preload(out);
  ASSERT_EQ(term.Cell(1, 1).fg, kTerminalColour[9]);
  TerminalProfile profile;
  profile.direct_colour = true;
  RendererUse(r, profile);
  RendererRedrawAll(r);
  out.clear();
  RenderScreen(r, m, ModelTakeScrolls(m), out);
  term.Preload(out);
  for (int col = 1; col <= 10; ++col) {
    // The emulator reports -2 as the palette colour of a cell coloured by RGB value. Column 6 is
    // the blank between the words, so a blank's foreground is checked as well.
    EXPECT_EQ(term.Cell(col, 1).fg, -2) << col;
    EXPECT_EQ(term.Cell(col, 1).fg_rgb, 0x5555FF) << col;
  }
}

TEST(Renderer, CellsNeverWrittenKeepTheShellsContent) {
  PtyTerminal term(80, 25);
  // The yellow is never reset, so the shell's colour is still in force when the renderer starts.
  // The three lines leave the cursor on row 4.
  term.Preload("\x1b[33m$ ls\r\nfile-one  file-two\r\n$ wdkedit\r\n");
  ScreenModel m;
  ModelReset(m, 1, 4);
  Renderer r;
  RendererReset(r, 80, 25, 1, 4);
  for (char ch : std::string("below the prompt")) ModelPutByte(m, static_cast<std::uint8_t>(ch));
  ModelLineEnd(m);
  std::string out;
  RenderScreen(r, m, ModelTakeScrolls(m), out);
  term.Preload(out);
  EXPECT_EQ(term.RowText(1), "$ ls");
  EXPECT_EQ(term.RowText(2), "file-one  file-two");
  EXPECT_EQ(term.RowText(3), "$ wdkedit");
  EXPECT_EQ(term.RowText(4), "below the prompt");
  EXPECT_EQ(term.Cell(1, 4).fg, 7) << "the program's own colour, not the shell's";
  // The line end moved the model's cursor to row 5, and the terminal's must follow although
  // nothing was drawn there.
  EXPECT_EQ(term.Cursor().row, 5);
}

TEST(Renderer, ScrollingAtTheBottomMovesTheTerminalsOwnContent) {
  PtyTerminal term(80, 25);
  for (int i = 1; i <= 24; ++i) term.Preload("shell " + std::to_string(i) + "\r\n");
  ScreenModel m;
  ModelReset(m, 1, 25);
  Renderer r;
  RendererReset(r, 80, 25, 1, 25);
  // Each line end on row 25 scrolls by one, three in all. "first" moves up from row 25 to 22,
  // "shell 4" reaches row 1, and "shell 1" to "shell 3" go to the scrollback.
  for (std::string line : {"first", "second", "third"}) {
    for (char ch : line) ModelPutByte(m, static_cast<std::uint8_t>(ch));
    ModelLineEnd(m);
  }
  std::string out;
  RenderScreen(r, m, ModelTakeScrolls(m), out);
  term.Preload(out);
  EXPECT_EQ(term.RowText(1), "shell 4");
  EXPECT_EQ(term.RowText(21), "shell 24");
  EXPECT_EQ(term.RowText(22), "first");
  EXPECT_EQ(term.RowText(24), "third");
  // This has to be an ASSERT, since back() on an empty list is undefined.
  ASSERT_GE(term.ScrollbackLines().size(), 3u);
  EXPECT_EQ(term.ScrollbackLines().back(), "shell 3");
}

TEST(Renderer, SendsOnlyWhatChanged) {
  ScreenModel m;
  ModelReset(m, 1, 1);
  ModelClear(m);
  Renderer r;
  RendererReset(r, 80, 25, 1, 1);
  std::string out;
  RenderScreen(r, m, ModelTakeScrolls(m), out);
  // The text is emptied so that the comparison below sees the second frame alone.
  out.clear();
  RenderScreen(r, m, ModelTakeScrolls(m), out);
  EXPECT_EQ(out, "") << "nothing changed, nothing sent";

  ModelPlaceCursor(m, 30, 10);
  ModelSetColour(m, 14);
  ModelPutByte(m, 'Q');
  ModelPlaceCursor(m, 1, 1);
  RenderScreen(r, m, ModelTakeScrolls(m), out);
  // The terminal's move names the row first, so column 30 of row 10 is sent as 10;30. Colour 14
  // goes out as 93, bright yellow, after a 0 that drops whatever was in force.
  EXPECT_EQ(out, "\x1b[?25l\x1b[10;30H\x1b[0;93mQ\x1b[H\x1b[?25h")
      << "the first colour starts from the defaults; the cursor is hidden while it moves across rows";

  // The same screen cleared and drawn again: no flicker, no bytes.
  out.clear();
  // The model ends with the same cells and cursor as before. The renderer must compare end states,
  // not count writes, to send nothing here.
  ModelClear(m);
  ModelPlaceCursor(m, 30, 10);
  ModelSetColour(m, 14);
  ModelPutByte(m, 'Q');
  ModelPlaceCursor(m, 1, 1);
  RenderScreen(r, m, ModelTakeScrolls(m), out);
  EXPECT_EQ(out, "");
}

TEST(Renderer, ForgottenContentIsClearedAndDrawnWhole) {
  PtyTerminal term(80, 25);
  ScreenModel m;
  ModelReset(m, 1, 1);
  ModelClear(m);
  for (char ch : std::string("kept by the program")) ModelPutByte(m, static_cast<std::uint8_t>(ch));
  Renderer r;
  RendererReset(r, 80, 25, 1, 1);
  std::string out;
  RenderScreen(r, m, ModelTakeScrolls(m), out);
  term.Preload(out);
  // This goes to the terminal behind the renderer's back: text on row 5, and "xx" over columns 3
  // and 4 of row 1, which turns "kept" into "kexx".
  term.Preload("\x1b[5;1Hthe shell wrote here\x1b[1;3Hxx");
  out.clear();
  RenderScreen(r, m, ModelTakeScrolls(m), out);
  EXPECT_EQ(out, "") << "the renderer cannot know what others wrote";
  RendererForgetContent(r);
  RenderScreen(r, m, ModelTakeScrolls(m), out);
  term.Preload(out);
  EXPECT_EQ(term.RowText(1), "kept by the program");
  // The earlier clear made row 5 known and blank in the model, so the shell's text there must go.
  EXPECT_EQ(term.RowText(5), "");
  ExpectTerminalShowsModel(term, m, "after forgetting");
  out.clear();
  RenderScreen(r, m, ModelTakeScrolls(m), out);
  EXPECT_EQ(out, "") << "known again";
}

TEST(Renderer, NoRawControlByteOfAnyTextReachesTheTerminal) {
  ScreenModel m;
  ModelReset(m, 1, 1);
  ModelClear(m);
  for (int b = 0; b < 256; ++b)
    if (b != 8 && b != 10 && b != 13) ModelPutByte(m, static_cast<std::uint8_t>(b));
  // The 253 bytes before this fill three rows and 13 columns, so the text starts at column 14 of
  // row 4 and its title stays on one row. That lets the search at the end find it in one piece.
  for (char ch : std::string("\x1b]0;evil title\x07\x1b[2J\x1b[31m")) ModelPutByte(m, static_cast<std::uint8_t>(ch));
  Renderer r;
  RendererReset(r, 80, 25, 1, 1);
  std::string out;
  RenderScreen(r, m, ModelTakeScrolls(m), out);
  // What is left after taking out the renderer's own sequences holds no control byte
  // but line moves.
  std::string rest = std::regex_replace(out, std::regex("\x1b\\[([0-9;]*[HmJKCD]|\\?25[lh])"), "");
  // The bytes are taken as unsigned because the UTF-8 bytes from 0x80 up would be negative in a
  // signed char and fail the test.
  for (unsigned char ch : rest) EXPECT_TRUE(ch >= 0x20 || ch == '\r' || ch == '\n') << static_cast<int>(ch);
  EXPECT_NE(out.find("\xe2\x86\x90]0;evil title"), std::string::npos) << "ESC shows as its glyph";
}

}  // namespace
