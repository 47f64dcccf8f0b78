// The text form: glyphs out, glyphs back to bytes, and the line parser.

#include "editor/trivia_text.h"

#include <array>
#include <cstdio>

#include "console/cp437.h"
#include "editor/trivia_record.h"

namespace {

// ---- Glyphs out -------------------------------------------------------------------

struct Glyph {
  char bytes[3];
  std::uint8_t size;
};

void Encode(char32_t cp, Glyph& g) {
  if (cp < 0x80) {
    g = {{static_cast<char>(cp), 0, 0}, 1};
  } else if (cp < 0x800) {
    g = {{static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F)), 0}, 2};
  } else {
    g = {{static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
          static_cast<char>(0x80 | (cp & 0x3F))},
         3};
  }
}

// Every glyph of code page 437 lies below U+10000: three bytes at most.
const std::array<Glyph, 256>& GlyphTable() {
  static const std::array<Glyph, 256> table = [] {
    std::array<Glyph, 256> t{};
    for (int b = 0; b < 256; ++b) Encode(b == 0 ? kNullByteGlyph : kCp437CodePoints[b], t[b]);
    return t;
  }();
  return table;
}

// ---- Glyphs back --------------------------------------------------------------------

// The next code point of `s` at `at` (moved past it), or -1 for bytes that are no
// UTF-8 (overlong forms and surrogates included).
long NextCodePoint(std::string_view s, size_t& at) {
  const unsigned char lead = static_cast<unsigned char>(s[at]);
  int extra = lead < 0x80 ? 0 : lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2
            : lead >= 0xF0 && lead <= 0xF4 ? 3 : -1;
  if (extra < 0 || s.size() - at <= static_cast<size_t>(extra)) {
    ++at;
    return -1;
  }
  long cp = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    if ((c & 0xC0) != 0x80) {
      ++at;
      return -1;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  static constexpr long kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++at;
    return -1;
  }
  at += static_cast<size_t>(extra) + 1;
  return cp;
}

int ByteOfGlyph(long cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
  if (cp == kNullByteGlyph) return 0;
  return Cp437FromCodePoint(static_cast<char32_t>(cp));
}

std::string CodePointName(long cp) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04lX", static_cast<unsigned long>(cp));
  return name;
}

// The bytes of one column's glyphs; a fault for each character that has none.
Text ColumnBytes(std::string_view column, const char* what, int line, std::vector<TextFault>& faults) {
  Text bytes;
  bytes.reserve(column.size());
  size_t at = 0;
  for (int character = 1; at < column.size(); ++character) {
    long cp = NextCodePoint(column, at);
    if (cp < 0) {
      faults.push_back({line, std::string("the ") + what + " is not UTF-8 at character " + std::to_string(character)});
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

std::vector<std::string_view> Columns(std::string_view line) {
  std::vector<std::string_view> columns;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    columns.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return columns;
    start = tab + 1;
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
  return "\"" + std::string(s.substr(0, 20)) + (s.size() > 20 ? "...\"" : "\"");
}

void ParseLine(std::string_view text, int line, ParsedText& parsed) {
  const size_t faults_before = parsed.faults.size();
  std::vector<std::string_view> columns = Columns(text);
  if (columns.size() != 3) {
    parsed.faults.push_back({line, "the line has " + std::to_string(columns.size()) +
                                       (columns.size() == 1 ? " column" : " columns") +
                                       "; it needs 3, split by tabs: record, question, answer"});
    return;
  }
  TextLine good;
  good.line = line;
  if (!columns[0].empty()) {
    std::int64_t number = 0;
    if (RecordNumber(columns[0], number))
      good.record = number;
    else if (columns[0].find_first_not_of("0123456789") == std::string_view::npos)
      parsed.faults.push_back({line, "the record number " + Quoted(columns[0]) + " is too large"});
    else
      parsed.faults.push_back({line, "the record number " + Quoted(columns[0]) + " is not a number"});
  }
  good.question = ColumnBytes(columns[1], "question", line, parsed.faults);
  good.answer = ColumnBytes(columns[2], "answer", line, parsed.faults);
  if (good.question.size() > static_cast<size_t>(kQuestionLimit))
    parsed.faults.push_back({line, "the question has " + std::to_string(good.question.size()) +
                                       " characters; at most 255 fit"});
  if (good.answer.size() > static_cast<size_t>(kAnswerLimit))
    parsed.faults.push_back({line, "the answer has " + std::to_string(good.answer.size()) +
                                       " characters; at most 100 fit"});
  if (parsed.faults.size() == faults_before) parsed.lines.push_back(std::move(good));
}

}  // namespace

// ---- The text form --------------------------------------------------------------------

void AppendGlyphs(std::string& out, std::string_view bytes) {
  const auto& table = GlyphTable();
  for (unsigned char b : bytes) out.append(table[b].bytes, table[b].size);
}

void AppendTextLine(std::string& out, std::int64_t number, std::string_view question, std::string_view answer) {
  out += std::to_string(number);
  out += '\t';
  AppendGlyphs(out, question);
  out += '\t';
  AppendGlyphs(out, answer);
  out += '\n';
}

std::string TextLineOf(std::int64_t number, std::string_view question, std::string_view answer) {
  std::string line;
  AppendTextLine(line, number, question, answer);
  return line;
}

ParsedText ParseTriviaText(std::string_view text) {
  ParsedText parsed;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int line = 0;
  bool header_may_come = true;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view one = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line;
    if (!one.empty() && one.back() == '\r') one.remove_suffix(1);
    if (one.empty() || one[0] == '#') continue;
    const bool header = header_may_come && one == kTextHeader;
    header_may_come = false;
    if (!header) ParseLine(one, line, parsed);
  }
  return parsed;
}
