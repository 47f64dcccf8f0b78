// The text form: glyphs out, glyphs back to bytes, and the line parser.

#include "editor/trivia_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "console/charset/cp437.h"
#include "console/charset/utf8.h"
#include "editor/trivia_record.h"

namespace {

// ---- Glyphs out -------------------------------------------------------------------

// The screen's glyphs, but byte 0's own symbol, so that it comes back apart from 32.
const std::array<std::string, 256>& GlyphTable() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int b = 0; b < 256; ++b) t[b] = Cp437Utf8(static_cast<unsigned char>(b));
    t[0].clear();
    AppendUtf8Bytes(t[0], kNullByteGlyph);
    return t;
  }();
  return table;
}

// ---- Glyphs back --------------------------------------------------------------------

int ByteOfGlyph(long cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
  if (cp == kNullByteGlyph) return 0;
  return Cp437FromCodePoint(static_cast<char32_t>(cp));
}

std::string CodePointName(long cp) {
  char name[24];
  std::snprintf(name, sizeof name, "U+%04lX", static_cast<unsigned long>(cp));
  return name;
}

bool PlainAscii(std::string_view column) {
  for (char ch : column)
    if (ch < 0x20 || ch > 0x7E) return false;
  return true;
}

// The bytes of one column's glyphs; a fault for each character that has none. In
// code page 437 each byte is its own.
std::string ColumnBytes(std::string_view column, TextCharSet set, const char* what, std::int64_t line,
                        std::vector<TextFault>& faults) {
  if (set == TextCharSet::kCp437 || PlainAscii(column)) return std::string(column);  // each such glyph is its own byte
  std::string bytes;
  bytes.reserve(column.size());
  size_t at = 0;
  for (int character = 1; at < column.size(); ++character) {
    long cp = NextUtf8CodePoint(column, at);
    if (cp < 0) {
      faults.push_back(
          {line, std::string("the ") + what + " is not UTF-8 at character " + std::to_string(character), true});
      return bytes;
    }
    int b = ByteOfGlyph(cp);
    if (b < 0) {
      faults.push_back({line, "character " + std::to_string(character) + " of the " + what + ", " + CodePointName(cp) +
                                  ", has no code page 437 byte"});
      continue;
    }
    bytes += static_cast<char>(b);
  }
  return bytes;
}

// ---- One line -----------------------------------------------------------------------

// The line split at its tabs: the first three columns, and how many there are in all.
struct Columns {
  std::string_view column[3];
  size_t count = 0;
};

Columns SplitColumns(std::string_view line) {
  Columns c;
  for (;;) {
    size_t tab = line.find('\t');
    if (c.count < 3) c.column[c.count] = line.substr(0, tab);
    ++c.count;
    if (tab == std::string_view::npos) return c;
    line.remove_prefix(tab + 1);
  }
}

// The number column: decimal digits, as many as a 64-bit number holds.
bool RecordNumber(std::string_view column, std::int64_t& number) {
  if (column.empty() || column.size() > 18) return false;
  number = 0;
  for (char ch : column) {
    if (ch < '0' || ch > '9') return false;
    number = number * 10 + (ch - '0');
  }
  return true;
}

// What a text's own string shows in a message: at most 20 bytes of it.
std::string Quoted(std::string_view s) {
  std::string quoted = "\"";
  quoted += Printable(s.substr(0, 20));
  quoted += s.size() > 20 ? "...\"" : "\"";
  return quoted;
}

// One line's columns: true with `good`, or false with its faults.
bool ParseColumns(std::string_view text, TextCharSet set, std::int64_t line, TextLine& good,
                  std::vector<TextFault>& faults) {
  const size_t faults_before = faults.size();
  const Columns split = SplitColumns(text);
  const std::string_view* columns = split.column;
  // Two columns: an editor trimmed the tab before an empty answer.
  if (split.count != 2 && split.count != 3) {
    faults.push_back({line, "the line has " +
                                CountInWords(static_cast<std::int64_t>(split.count), "column", "columns") +
                                "; it needs 3, split by tabs: record, question, answer (or 2, for an empty answer)"});
    return false;
  }
  good = TextLine{};
  good.line = line;
  if (!columns[0].empty()) {
    std::int64_t number = 0;
    if (RecordNumber(columns[0], number)) good.record = number;
    else if (columns[0].find_first_not_of("0123456789") == std::string_view::npos)
      faults.push_back({line, "the record number " + Quoted(columns[0]) + " is too large"});
    else faults.push_back({line, "the record number " + Quoted(columns[0]) + " is not a number"});
  }
  good.question = ColumnBytes(columns[1], set, "question", line, faults);
  if (split.count == 3) good.answer = ColumnBytes(columns[2], set, "answer", line, faults);
  if (good.question.size() > static_cast<size_t>(kQuestionLimit))
    faults.push_back(
        {line, "the question has " + std::to_string(good.question.size()) + " characters; at most 255 fit"});
  if (good.answer.size() > static_cast<size_t>(kAnswerLimit))
    faults.push_back({line, "the answer has " + std::to_string(good.answer.size()) + " characters; at most 100 fit"});
  return faults.size() == faults_before;
}

}  // namespace

// ---- The text form --------------------------------------------------------------------

void AppendGlyphs(std::string& out, std::string_view bytes) {
  if (PlainAscii(bytes)) {  // the usual question: every glyph is its own byte
    out += bytes;
    return;
  }
  const auto& table = GlyphTable();
  for (unsigned char b : bytes) out += table[b];
}

bool FitsCp437Form(std::string_view bytes) { return bytes.find_first_of("\t\r\n\x1A") == std::string_view::npos; }

static const char* LineEnd(TextCharSet set) { return set == TextCharSet::kCp437 ? "\r\n" : "\n"; }

std::string TextHeaderLine(TextCharSet set) { return std::string(kTextHeader) + LineEnd(set); }

void AppendTextLine(std::string& out, std::int64_t number, std::string_view question, std::string_view answer,
                    TextCharSet set) {
  out += std::to_string(number);
  out += '\t';
  if (set == TextCharSet::kCp437) {
    out += question;
    out += '\t';
    out += answer;
  } else {
    AppendGlyphs(out, question);
    out += '\t';
    AppendGlyphs(out, answer);
  }
  out += LineEnd(set);
}

std::string TextLineOf(std::int64_t number, std::string_view question, std::string_view answer, TextCharSet set) {
  std::string line;
  AppendTextLine(line, number, question, answer, set);
  return line;
}

// ---- Reading the text form ----------------------------------------------------------

namespace {

constexpr char kEndOfText = 0x1A;

bool IsPaddingAfterMark(char c) { return c == kEndOfText || c == '\0' || c == ' ' || c == '\r' || c == '\n'; }

// Counts the lines of text in bytes after the mark, a line at a time across reads.
struct LinesAfterMark {
  bool text_on_line = false;
  void Count(std::string_view bytes, EndOfTextMark& mark) {
    for (char c : bytes) {
      if (c == '\n') {
        mark.lines_after += text_on_line;
        text_on_line = false;
      } else if (!IsPaddingAfterMark(c)) {
        text_on_line = true;
      }
    }
  }
  void End(EndOfTextMark& mark) { mark.lines_after += text_on_line; }
};

// A DOS text ends at its first Ctrl-Z: what follows is never read as lines. It is
// read on to its end all the same, in the same bounded room, to count its lines for
// the note; a failure there ends the count, not the text.
ReadSome UpToEndOfFileMark(ReadSome read, std::shared_ptr<EndOfTextMark> mark) {
  return [read = std::move(read), mark, line = std::int64_t{1}](char* into, size_t room) mutable -> long {
    if (mark->seen) return 0;
    const long n = read(into, room);
    if (n <= 0) return n;
    const std::string_view got(into, static_cast<size_t>(n));
    const size_t at = got.find(kEndOfText);
    if (at == std::string_view::npos) {
      line += std::count(got.begin(), got.end(), '\n');
      return n;
    }
    mark->seen = true;
    mark->line = line + std::count(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    LinesAfterMark after;
    after.Count(got.substr(at + 1), *mark);
    std::vector<char> rest(room);
    for (long more; (more = read(rest.data(), rest.size())) > 0;)
      after.Count(std::string_view(rest.data(), static_cast<size_t>(more)), *mark);
    after.End(*mark);
    return static_cast<long>(at);
  };
}

}  // namespace

TextFormReader StartTextForm(ReadSome read, TextCharSet set) {
  TextFormReader reader;
  reader.set = set;
  reader.mark = std::make_shared<EndOfTextMark>();
  reader.lines =
      StartLines(set == TextCharSet::kCp437 ? UpToEndOfFileMark(std::move(read), reader.mark) : std::move(read));
  return reader;
}

std::string EarlyEndNote(const TextFormReader& reader, const std::string& source) {
  if (!reader.mark || reader.mark->lines_after == 0) return "";
  const std::int64_t after = reader.mark->lines_after;
  return source + ": the text ends at its end-of-file mark (Ctrl-Z) on line " + std::to_string(reader.mark->line) +
         "; " + CountInWords(after, "line", "lines") + " after it " + (after == 1 ? "was" : "were") +
         " not read, as DOS reads none";
}

// Whether the line's bytes read as UTF-8, and the first character of several bytes.
static void NoteUtf8(Utf8InCp437& utf8, std::string_view line, std::int64_t number) {
  if (!utf8.every_line_utf8) return;
  for (size_t at = 0; at < line.size();) {
    const size_t from = at;
    if (NextUtf8CodePoint(line, at) < 0) {
      utf8.every_line_utf8 = false;
      return;
    }
    if (at - from > 1 && utf8.first_line == 0) {
      utf8.first_line = number;
      utf8.first_character = std::string(line.substr(from, at - from));
    }
  }
}

std::string Utf8TakenAsCp437Note(const TextFormReader& reader, const std::string& source) {
  const Utf8InCp437& utf8 = reader.utf8;
  if (reader.set != TextCharSet::kCp437 || !utf8.every_line_utf8 || utf8.first_line == 0) return "";
  std::string as_cp437;
  for (unsigned char byte : utf8.first_character) as_cp437 += Cp437Utf8(byte);
  // The character itself only where no terminal takes it for a control (C1, the
  // direction marks): else its number.
  size_t at = 0;
  const long code_point = NextUtf8CodePoint(utf8.first_character, at);
  char number[16];
  std::snprintf(number, sizeof number, "U+%04lX", static_cast<unsigned long>(code_point));
  const std::string shown = code_point >= 0xA0 && code_point < 0x2000 ? utf8.first_character : std::string(number);
  return source + ": the text reads as UTF-8 (line " + std::to_string(utf8.first_line) + " holds " + shown +
         "), but --charset cp437 takes each of its bytes as a character of its own (" + as_cp437 +
         "): a text written on this machine is imported without --charset cp437";
}

TextFormOutcome NextTextFormLine(TextFormReader& reader, TextLine& good, std::vector<TextFault>& faults) {
  for (;;) {
    std::string_view one;
    switch (NextLine(reader.lines, one)) {
      case LineOutcome::kEnd:
        return TextFormOutcome::kEnd;
      case LineOutcome::kFailed:
        return TextFormOutcome::kFailed;
      case LineOutcome::kTooLong:
        reader.header_may_come = false;
        faults.push_back({reader.lines.number, "the line is longer than " + std::to_string(kLongestLine) +
                                                   " bytes; a record's line is far shorter"});
        return TextFormOutcome::kFaulty;
      case LineOutcome::kLine:
        break;
    }
    const std::int64_t line = reader.lines.number;
    if (line == 1 && reader.set == TextCharSet::kUtf8 && one.substr(0, 3) == "\xEF\xBB\xBF") one.remove_prefix(3);
    if (!one.empty() && one.back() == '\r') one.remove_suffix(1);
    if (reader.set == TextCharSet::kCp437) NoteUtf8(reader.utf8, one, line);
    if (one.empty() || one[0] == '#') continue;
    const bool header = reader.header_may_come && one == kTextHeader;
    reader.header_may_come = false;
    if (header) continue;
    return ParseColumns(one, reader.set, line, good, faults) ? TextFormOutcome::kGood : TextFormOutcome::kFaulty;
  }
}

ParsedText ParseTriviaText(std::string_view text, TextCharSet set) {
  ParsedText parsed;
  TextFormReader reader = StartTextForm(
      [&text](char* into, size_t room) -> long {
        const size_t n = std::min(room, text.size());
        std::copy_n(text.data(), n, into);
        text.remove_prefix(n);
        return static_cast<long>(n);
      },
      set);
  TextLine line;
  for (;;) {
    const TextFormOutcome outcome = NextTextFormLine(reader, line, parsed.faults);
    if (outcome == TextFormOutcome::kEnd || outcome == TextFormOutcome::kFailed) break;  // memory does not fail
    if (outcome == TextFormOutcome::kGood) parsed.lines.push_back(std::move(line));
  }
  return parsed;
}
