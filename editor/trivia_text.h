// The text form of "trivia.dat" that export writes and import reads: one line per
// record, its number, a tab, the question, a tab, the answer. In UTF-8 every byte
// shows as its code page 437 glyph, so that any byte can be read back exactly; in
// code page 437, for an editor under DOS, every byte is itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/text.h"
#include "editor/text_lines.h"

// The first line of an export; on import it is skipped where it comes before the
// first record's line.
inline constexpr std::string_view kTextHeader = "record\tquestion\tanswer";

// Byte 0 shows as a blank on the screen, as byte 32 does; in the text form it is
// U+2400, SYMBOL FOR NULL, so that the two come back apart.
constexpr char32_t kNullByteGlyph = 0x2400;

// The character set of the text form. The code page 437 form has CR LF line ends and
// ends at its first Ctrl-Z, as DOS texts do; a text holding a tab, CR, LF or Ctrl-Z
// cannot stand in it.
enum class TextCharSet { kUtf8, kCp437 };

// True when the bytes can stand in a line of the code page 437 form.
bool FitsCp437Form(std::string_view bytes);

// ---- Glyphs -----------------------------------------------------------------------

// The UTF-8 glyphs of a text's bytes, appended to `out`.
void AppendGlyphs(std::string& out, std::string_view bytes);

// The header line, and one line for record `number`, each with its line end.
std::string TextHeaderLine(TextCharSet set = TextCharSet::kUtf8);
std::string TextLineOf(std::int64_t number, std::string_view question, std::string_view answer,
                       TextCharSet set = TextCharSet::kUtf8);
void AppendTextLine(std::string& out, std::int64_t number, std::string_view question, std::string_view answer,
                    TextCharSet set = TextCharSet::kUtf8);

// ---- Reading the text form ----------------------------------------------------------

// One good line: the record it names, or none for a new question that goes into the
// next free slot; the texts as bytes.
struct TextLine {
  std::int64_t line = 0;  // counted from 1
  std::optional<std::int64_t> record;
  std::string question;
  std::string answer;
};

struct TextFault {
  std::int64_t line = 0;
  std::string what;
  bool not_utf8 = false;  // the bytes are no UTF-8 here: a DOS or Latin-1 text, most likely
};

// The text form read line by line, in bounded memory. Lines end with LF or CR LF.
// Empty lines, lines starting with "#" (no record number does) and the header before
// the first record's line are skipped; a UTF-8 byte-order mark at the start of a UTF-8
// text is dropped, and a code page 437 text ends at its first Ctrl-Z. A line of two
// columns has an empty answer. What the file makes of the lines (numbers outside it, a
// record named twice, free slots, an empty question, which is no fault where the
// record's own question is empty and the line changes nothing) is the import's to
// judge.
// Where a code page 437 text ended at its first Ctrl-Z, and what came after the mark
// that was not read: the lines holding more than padding (CR, LF, spaces, NULs, more
// Ctrl-Zs), the rest of the mark's own line counted as one.
struct EndOfTextMark {
  bool seen = false;
  std::int64_t line = 0;         // the line that holds the mark, from 1
  std::int64_t lines_after = 0;  // lines of text after it, not read
};

// A code page 437 text whose bytes read as UTF-8 all through, with characters of
// several bytes: most likely written on this machine, and each of those bytes would
// be stored as a character of its own ("é" as "├⌐").
struct Utf8InCp437 {
  bool every_line_utf8 = true;
  std::int64_t first_line = 0;  // the first line with such a character; 0: none
  std::string first_character;  // its bytes
};

struct TextFormReader {
  LineReader lines;
  TextCharSet set = TextCharSet::kUtf8;
  bool header_may_come = true;
  std::shared_ptr<EndOfTextMark> mark;  // shared with the reading that stops at it
  Utf8InCp437 utf8;                     // code page 437 only
};

// "in.txt: the text ends at its end-of-file mark (Ctrl-Z) on line 12; 3 lines after
// it were not read", or "" when no line of text follows the mark. Told once the text
// is read.
std::string EarlyEndNote(const TextFormReader& reader, const std::string& source);

// "in.txt: the text reads as UTF-8 (line 3 holds é, ...)": the opposite of a DOS
// text imported without --charset cp437, told once the text is read; "" when the
// text does not read so.
std::string Utf8TakenAsCp437Note(const TextFormReader& reader, const std::string& source);

enum class TextFormOutcome {
  kGood,    // `good` is the next line
  kFaulty,  // the next line has faults, added to `faults` in the order of its columns
  kEnd,
  kFailed,  // the text could not be read: `lines.err`
};

TextFormReader StartTextForm(ReadSome read, TextCharSet set = TextCharSet::kUtf8);
TextFormOutcome NextTextFormLine(TextFormReader& reader, TextLine& good, std::vector<TextFault>& faults);

// A whole text in memory read the same way: its good lines and every fault.
struct ParsedText {
  std::vector<TextLine> lines;
  std::vector<TextFault> faults;  // in line order; a line with a fault gives no TextLine
};
ParsedText ParseTriviaText(std::string_view text, TextCharSet set = TextCharSet::kUtf8);
