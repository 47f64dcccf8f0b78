// The text form on its own: every byte's glyph and back, the line form, and each
// fault the parser finds, with its line.

#include <gtest/gtest.h>

#include "editor/trivia_text.h"

namespace {

// Small texts go through ParseTriviaText, and both of its results are checked: the lines it could
// read and the faults it found. Faults joins the latter into one string, so an extra, missing or
// misplaced fault fails the comparison. A faulty line gives no entry but does not stop the parser,
// and later lines are still read. AppendGlyphs and TextLineOf go the other way, from bytes to
// text, and the first test sends bytes through both directions.
std::string AllBytes() {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  return all;
}

std::string Glyphs(const std::string& bytes) {
  std::string out;
  AppendGlyphs(out, bytes);
  return out;
}

// The faults as "LINE: what", one per line.
std::string Faults(const ParsedText& parsed) {
  std::string s;
  for (const TextFault& f : parsed.faults) s += std::to_string(f.line) + ": " + f.what + "\n";
  return s;
}

TEST(TextForm, EveryByteHasAPrintableGlyphThatComesBack) {
  const std::string glyphs = Glyphs(AllBytes());
  EXPECT_EQ(glyphs.find_first_of("\t\n\r"), std::string::npos) << "no tab or line end inside a column";
  // The glyphs are UTF-8 looked at byte by byte. The bytes of a longer character are all 0x80 or
  // more, and the cast keeps them from being negative and so below 0x20.
  for (char c : glyphs) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << "no control character";
  EXPECT_EQ(Glyphs(std::string(1, '\0')), "\u2400") << "byte 0 is SYMBOL FOR NULL";
  EXPECT_EQ(Glyphs(" "), " ");
  EXPECT_EQ(Glyphs("\t"), "\u25CB");
  EXPECT_EQ(Glyphs("caf\x82 `4red"), "café `4red") << "colour codes stay as typed";

  // All 256 glyphs are one too many for a question, so the length must be the single fault. The
  // count is in characters; counted in UTF-8 bytes it would be higher.
  ParsedText parsed = ParseTriviaText("7\t" + glyphs + "\t" + Glyphs(AllBytes().substr(0, 100)) + "\n");
  EXPECT_EQ(Faults(parsed), "1: the question has 256 characters; at most 255 fit\n") << "every glyph is one character";

  // The 256 bytes do not fit one question, so they go in two halves of 128. Each answer takes the
  // first 100 of its half, which leaves bytes 100 to 127 and 228 to 255 to the questions.
  for (int start : {0, 128}) {
    SCOPED_TRACE(start);
    const std::string question = AllBytes().substr(static_cast<size_t>(start), 128);
    const std::string answer = AllBytes().substr(static_cast<size_t>(start), 100);
    parsed = ParseTriviaText(TextLineOf(7, question, answer));
    // These two are ASSERTs because lines[0] is read next, and it does not exist if the line was
    // refused.
    ASSERT_EQ(Faults(parsed), "");
    ASSERT_EQ(parsed.lines.size(), 1u);
    EXPECT_EQ(parsed.lines[0].record, 7);
    EXPECT_EQ(parsed.lines[0].question, question);
    EXPECT_EQ(parsed.lines[0].answer, answer);
  }
}

TEST(TextForm, LineFormAndWhatIsSkipped) {
  const std::string text =
      "\xEF\xBB\xBF"
      "# a comment\ttab\r\n"  // a byte-order mark, a comment, CR LF
      "\n"
      "record\tquestion\tanswer\n"
      "12\tWhere?\tHERE\r\n"
      "\tNew one?\tyes\n"
      "0042\tLeading zeros?\t\n"
      "record\tquestion\tanswer";  // the header after a record's line is a line like any other
  ParsedText parsed = ParseTriviaText(text);
  EXPECT_EQ(Faults(parsed), "7: the record number \"record\" is not a number\n");
  ASSERT_EQ(parsed.lines.size(), 3u);
  EXPECT_EQ(parsed.lines[0].line, 4);
  EXPECT_EQ(parsed.lines[0].record, 12);
  EXPECT_EQ(parsed.lines[0].question, "Where?");
  EXPECT_EQ(parsed.lines[0].answer, "HERE") << "the CR of CR LF is no character";
  EXPECT_EQ(parsed.lines[1].line, 5);
  EXPECT_FALSE(parsed.lines[1].record.has_value()) << "no number: the next free slot";
  EXPECT_EQ(parsed.lines[1].answer, "yes") << "capitals are the import's business";
  // Leading zeros do not make the number octal: "0042" is 42, not 34.
  EXPECT_EQ(parsed.lines[2].record, 42);
  EXPECT_EQ(parsed.lines[2].answer, "");
  EXPECT_EQ(TextLineOf(3, "Q", "A"), "3\tQ\tA\n");
}

TEST(TextForm, EveryFaultWithItsLine) {
  // Positions count characters from 1: the snowman after "Snow " is the sixth. A raw U+0001 is
  // refused although byte 1 has a glyph, since that glyph is another, printable character. In
  // "Q\xC3" the tab after the unfinished character still ends the column, so the fault is the
  // question's and not one of the column count.
  const struct {
    std::string line;
    std::string fault;
  } cases[] = {
      {"Just a question",
       "the line has 1 column; it needs 3, split by tabs: record, question, answer (or 2, for an empty answer)"},
      {"1\tQ\tA\textra",
       "the line has 4 columns; it needs 3, split by tabs: record, question, answer (or 2, for an empty answer)"},
      {"x1\tQ\tA", "the record number \"x1\" is not a number"},
      {"-1\tQ\tA", "the record number \"-1\" is not a number"},
      {" 1\tQ\tA", "the record number \" 1\" is not a number"},
      {"1\t" + std::string(256, 'q') + "\tA", "the question has 256 characters; at most 255 fit"},
      {"1\tQ\t" + std::string(101, 'A'), "the answer has 101 characters; at most 100 fit"},
      {"1\tSnow \u2603\tA", "character 6 of the question, U+2603, has no code page 437 byte"},
      {"1\tQ\tA\x01", "character 2 of the answer, U+0001, has no code page 437 byte"},
      {"1\tQ\t\xFF", "the answer is not UTF-8 at character 1"},
      {"1\tQ\xC3\tA", "the question is not UTF-8 at character 2"},
      {"1\t\xC0\xAF\tA", "the question is not UTF-8 at character 1"},      // an overlong "/"
      {"1\t\xED\xA0\x80\tA", "the question is not UTF-8 at character 1"},  // a surrogate
  };
  for (const auto& c : cases) {
    ParsedText parsed = ParseTriviaText("1\tGood\tONE\n" + c.line + "\n");
    EXPECT_EQ(Faults(parsed), "2: " + c.fault + "\n") << c.line;
    EXPECT_EQ(parsed.lines.size(), 1u) << "the good line stays; the faulty one gives none";
  }
  ParsedText empty = ParseTriviaText("1\t\t\n");
  EXPECT_EQ(Faults(empty), "") << "an empty question is judged against the record";
  EXPECT_EQ(empty.lines.size(), 1u);
  ParsedText two = ParseTriviaText("1\tQ\n");
  EXPECT_EQ(Faults(two), "") << "two columns: an editor trimmed the tab before an empty answer";
  ASSERT_EQ(two.lines.size(), 1u);
  EXPECT_EQ(two.lines[0].question, "Q");
  EXPECT_EQ(two.lines[0].answer, "");
  // The longest texts that fit, one character short of the two length cases above, on a line
  // without a line end.
  ParsedText fits = ParseTriviaText("1\t" + std::string(255, 'q') + "\t" + std::string(100, 'A'));
  EXPECT_EQ(Faults(fits), "") << "255 and 100 characters fit exactly";
  EXPECT_EQ(fits.lines.size(), 1u);
}

TEST(TextForm, SeveralFaultsOnSeveralLinesAreAllReported) {
  ParsedText parsed = ParseTriviaText("x\t\t" + std::string(101, 'A') + "\nfine\n1\tok\tOK\n\t\u2603\t\u2603\n");
  EXPECT_EQ(
      Faults(parsed),
      "1: the record number \"x\" is not a number\n"
      "1: the answer has 101 characters; at most 100 fit\n"
      "2: the line has 1 column; it needs 3, split by tabs: record, question, answer (or 2, for an empty answer)\n"
      "4: character 1 of the question, U+2603, has no code page 437 byte\n"
      "4: character 1 of the answer, U+2603, has no code page 437 byte\n");
  ASSERT_EQ(parsed.lines.size(), 1u);
  // The entry keeps its line in the text, 3, although it is the first in the list.
  EXPECT_EQ(parsed.lines[0].line, 3);
}

}  // namespace
