// Export and import on real files, in process: the round trip of every byte, damaged
// lengths and full-length texts; the import table (replace, fill, lines that change
// nothing, each fault with its line, nothing written on any fault, exactly the bytes
// of the intended records changed); free slots running out; a dry run; a read-only file.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "console/files/temporary_files.h"
#include "editor/bulk.h"
#include "editor/trivia_text.h"
#include "tests/editor/browser_script.h"
#include "tests/support/pc_glyphs.h"
#include "tests/support/root_check.h"

namespace {

// A stream that collects what is written to it.
struct Collected {
  // The stream keeps the addresses of buffer and size and updates both on a flush or close, so a
  // Collected has to stay where it was made: a copy would leave the stream updating the first
  // object's members.
  Collected() : stream(open_memstream(&buffer, &size)) {}
  ~Collected() {
    // Closing comes first, because fclose flushes and may still move the buffer. The memory
    // open_memstream hands out belongs to the caller, so it is freed here, once the stream is done
    // with it.
    std::fclose(stream);
    std::free(buffer);
  }
  std::string Text() {
    // Until a flush, buffer and size may lag behind what was written. Nothing is taken out of the
    // stream, so a later call returns the earlier output again with the new; a test that wants the
    // output of one call alone uses a fresh Collected.
    std::fflush(stream);
    // The length comes from size, not from a terminating zero, so a zero byte in the output would
    // not cut the text short.
    return std::string(buffer, size);
  }
  // The order of these members matters: they are initialised as declared, so buffer and size are
  // null and 0 before open_memstream gets their addresses. With stream declared first, their
  // initialisers would run after it and could wipe what it had stored there.
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* stream;
};

// b is an int so that the loop can end past byte 255: AllBytes(128, 128) runs from 128 up to but
// not including 256, a bound an unsigned char could not hold.
std::string AllBytes(int from, int count) {
  std::string s;
  for (int b = from; b < from + count; ++b) s += static_cast<char>(b);
  return s;
}

// The names in a directory, sorted.
std::vector<std::string> Entries(const std::string& dir) {
  // directory_iterator promises no order, hence the sort, which goes by byte value: capitals come
  // before small letters. Dot files and other kinds of entry are listed too, so a temporary left
  // behind shows up when a test compares the result.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The text form of the bytes: each as its code page 437 glyph, byte 0 as SYMBOL FOR NULL.
std::string Glyphs(const std::string& bytes) {
  std::string out;
  // The loop variable is unsigned so that bytes from 128 on stay 128 to 255 where char is signed.
  // Control bytes become glyphs as well: a tab inside a text turns into U+25CB and cannot be taken
  // for a column separator.
  for (unsigned char b : bytes) out += b == 0 ? "\u2400" : PcGlyph(b);
  return out;
}

// The bulk modes give the exit status wdkedit(1) names: 0 done, 1 a fault (nothing
// written).
constexpr int kExitDone = 0;
constexpr int kExitFault = 1;

// The first line of every export.
const std::string kHeader = "record\tquestion\tanswer";

// The tests name their files relative to the current directory. out and err gather the output of
// all calls in a test that use Streams(), while `original` is what WriteTrivia last stored: the
// base for Edited and for the checks that nothing was written.
struct Bulk : ::testing::Test {
  ScratchDir dir;
  Collected out, err;
  std::string original;

  void WriteTrivia(const std::string& bytes) {
    // Remembered before anything runs on the file. A test that writes trivia.dat by WriteFileBytes
    // instead leaves `original` as it is.
    original = bytes;
    WriteFileBytes("trivia.dat", bytes);
  }
  BulkStreams Streams() { return {stdin, out.stream, err.stream}; }
  // The name "-" sends the export to out.stream, so out.Text() is then the whole exported text.
  int Export() { return ExportTrivia("-", Streams()); }
  int Import(const std::string& text, bool dry_run = false) {
    // The text always goes to in.txt, which is why the expected fault messages begin with
    // "in.txt:" and a line number.
    WriteFileBytes("in.txt", text);
    return ImportTrivia("in.txt", dry_run, Streams());
  }
  std::string Trivia() { return ReadFileBytes("trivia.dat"); }
  // The file as `original` with record n's texts replaced as an edit replaces them.
  std::string Edited(std::string file, int n, const std::string& question, const std::string* answer) {
    // A record starts with the question's length byte and its characters; the answer has the same
    // form at kAnswerOffset. Each replace puts in as many bytes as it takes out, so the file keeps
    // its size and the old bytes behind a shorter text stay. "Q0 again" has 8 characters, so 9
    // bytes of record 0 change: the length 8 and the text.
    size_t at = static_cast<size_t>(n) * kRecordBytes;
    file.replace(at, 1 + question.size(), static_cast<char>(question.size()) + question);
    // A null answer stands for an empty answer column: the stored answer stays, its length byte
    // included. Nothing is capitalised here, so callers pass the answer in the capitals the import
    // stores.
    if (answer) file.replace(at + kAnswerOffset, 1 + answer->size(), static_cast<char>(answer->size()) + *answer);
    return file;
  }
};

// ---- Round trip -------------------------------------------------------------------

TEST_F(Bulk, ExportOfEveryByteDamagedLengthsAndFullTextsImportsBackUnchanged) {
  // The questions of records 0 and 1 hold all 256 byte values between them. Record 4 is the only
  // free slot, so the import below has to count one. The lower case answer shows that a line equal
  // to its record is not stored anew in capitals.
  std::string bytes = MakeTriviaBytes({
      {AllBytes(0, 128), AllBytes(0, 100)},
      {AllBytes(128, 128), AllBytes(156, 100)},
      {std::string(255, 'q'), "lower case " + std::string(89, 'z')},  // 255 and 100
      {"Damaged answer", ""},
      {"Nada", ""},
      {"", ""},
      {"Tab\there", "`bRED`9"},
  });
  // The stored answer is empty, so after this the 100 bytes behind the length byte, whatever they
  // are, count as its text.
  bytes[3 * kRecordBytes + kAnswerOffset] = static_cast<char>(200);  // damaged: clamped to 100
  // The string is 18 characters long, the count the export's note has to give.
  bytes += "17 bytes left over";                                     // no whole record
  WriteTrivia(bytes);
  ASSERT_EQ(Export(), kExitDone);
  const std::string text = out.Text();

  // The + 1 steps over the length byte. The field is read from the bytes themselves, so the
  // expected line does not depend on what MakeTriviaBytes puts behind an empty answer.
  const std::string damaged_answer = bytes.substr(3 * kRecordBytes + kAnswerOffset + 1, 100);
  const std::string expected = kHeader + "\n" + "0\t" + Glyphs(AllBytes(0, 128)) + "\t" + Glyphs(AllBytes(0, 100)) +
                               "\n" + "1\t" + Glyphs(AllBytes(128, 128)) + "\t" + Glyphs(AllBytes(156, 100)) + "\n" +
                               "2\t" + std::string(255, 'q') + "\tlower case " + std::string(89, 'z') + "\n" +
                               "3\tDamaged answer\t" + Glyphs(damaged_answer) + "\n" + "4\tNada\t\n" + "5\t\t\n" +
                               "6\tTab\u25CBhere\t`bRED`9\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(err.Text(),
            "wdkedit: record 3: the answer's length byte is 200, more than its 100 characters; exported as those 100\n"
            "wdkedit: trivia.dat ends in 18 bytes that are no whole record; they are not exported\n");

  // Taken before the import because equal bytes alone would not show that the file was left alone:
  // writing the same bytes again would change the time.
  long long modified = ModifiedNs("trivia.dat");
  // out and err already hold the export and its two notes, so the import gets streams of its own
  // to be compared whole.
  Collected again_out, again_err;
  WriteFileBytes("in.txt", text);
  ASSERT_EQ(ImportTrivia("in.txt", false, {stdin, again_out.stream, again_err.stream}), kExitDone) << again_err.Text();
  // The seven lines are records 0 to 6; the header line is not counted. The line of record 3
  // carries the 100 characters the export made of the damaged answer and still counts as
  // unchanged, so the length byte 200 survives.
  EXPECT_EQ(again_out.Text(),
            "trivia.dat: 0 records replaced, 0 free slots filled, 1 free slot remains; 7 lines unchanged\n");
  EXPECT_EQ(Trivia(), bytes) << "no byte changes, the damaged length byte included";
  EXPECT_EQ(ModifiedNs("trivia.dat"), modified) << "nothing is written at all";
}

// With no records the export is the header alone, and an export to a named file prints nothing to
// out. Importing that text is no fault: it exits with 0 and full counts of zero, and err tells
// that there was nothing to import.
TEST_F(Bulk, ExportToAFileAndOfAnEmptyFile) {
  WriteTrivia("");
  ASSERT_EQ(ExportTrivia("out.txt", Streams()), kExitDone);
  EXPECT_EQ(ReadFileBytes("out.txt"), kHeader + "\n");
  EXPECT_EQ(out.Text(), "");
  EXPECT_EQ(ImportTrivia("out.txt", false, Streams()), kExitDone);
  EXPECT_EQ(out.Text(),
            "trivia.dat: 0 records replaced, 0 free slots filled, 0 free slots remain; 0 lines unchanged\n");
  EXPECT_EQ(err.Text(), "wdkedit: out.txt holds no question lines; nothing to import\n");
}

// ---- The import table -----------------------------------------------------------------

TEST_F(Bulk, ImportReplacesFillsAndLeavesEqualLinesAlone) {
  // Records 1, 3, 5 and 6 are free slots: the question "Nada" marks them, whatever the answer, as
  // the "OLD" of record 1 shows.
  WriteTrivia(MakeTriviaBytes(
      {{"Q0", "A0"}, {"Nada", "OLD"}, {"Q2", "mixed Case"}, {"Nada", ""}, {"Q4", "A4"}, {"Nada", ""}, {"Nada", ""}}));
  const std::string text =
      "4\tWhat is \u00e9t\u00e9?\tsummer \u00e9\n"  // replaced; the answer in capitals, é stays
      "\tFirst new?\tone\n"                         // record 1: lowest free slot
      "2\tQ2\tmixed Case\n"                         // equal as typed: untouched
      "0\tQ0 again\t\n"                             // empty answer: the stored one stays
      "\tSecond new?\ttwo\n"                        // record 5: 3 is named below
      "3\tThird, by number\tthree\n";
  ASSERT_EQ(Import(text), kExitDone) << err.Text();
  // Replaced are the records named by number, 4, 0 and 3, though 3 was a free slot. The lines
  // without a number fill 1 and 5, since 3 is taken by its own line, though that line comes later;
  // this leaves 6. The equal line for record 2 is the unchanged one.
  EXPECT_EQ(out.Text(), "trivia.dat: 3 records replaced, 2 free slots filled, 1 free slot remains; 1 line unchanged\n");
  // 0x82 is é in code page 437. The import turns the ASCII letters of an answer into capitals and
  // keeps this byte, so "summer é" is stored as "SUMMER \x82".
  const std::string upper_summer = "SUMMER \x82", first = "ONE", second = "TWO", third = "THREE";
  std::string expected = original;
  expected = Edited(expected, 4, "What is \x82t\x82?", &upper_summer);
  expected = Edited(expected, 1, "First new?", &first);
  expected = Edited(expected, 0, "Q0 again", nullptr);
  expected = Edited(expected, 5, "Second new?", &second);
  expected = Edited(expected, 3, "Third, by number", &third);
  EXPECT_EQ(Trivia(), expected) << "exactly the intended bytes; tails and the bytes after each text kept";
  EXPECT_EQ(RecordOf(Trivia(), 6), RecordOf(original, 6));
}

TEST_F(Bulk, EachFaultIsReportedWithItsLineAndNothingIsWritten) {
  // The cases lean on this layout: records 0 to 3, with 1 the only free slot and 2 the one whose
  // question is empty.
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}, {"", ""}, {"Q3", "A3"}}));
  const struct {
    std::string line;
    std::string fault;
  } cases[] = {
      {"4\tQ\tA", "record 4 is outside the file (records 0 to 3)"},
      {"99999999999999\tQ\tA", "record 99999999999999 is outside the file (records 0 to 3)"},
      {"123456789012345678901\tQ\tA", "the record number \"12345678901234567890...\" is too large"},
      {"0\tQ\tA", "record 0 is named twice (first on line 1)"},
      {"2\t\tSOMETHING", "the question is empty"},
      {"\t\tA", "the question is empty"},
      {"3\t" + std::string(256, 'x') + "\tA", "the question has 256 characters; at most 255 fit"},
      {"3\tQ\t" + std::string(101, 'x'), "the answer has 101 characters; at most 100 fit"},
      {"3\t\u20ac\tA", "character 1 of the question, U+20AC, has no code page 437 byte"},
      {"3 Q A",
       "the line has 1 column; it needs 3, split by tabs: record, question, answer (or 2, for an empty answer)"},
      {"\x1b]0;owned\x07\x1b[2J\\\tQ\tA", "the record number \"\\x1B]0;owned\\x07\\x1B[2J\\\\\" is not a number"},
      {"\tOne new too many\tA", "no free slot left for this new question (1 free slot, 2 new questions)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Collected case_out, case_err;
    WriteFileBytes("in.txt", "0\tGood change\tfine\n\tGood new\tfine\n" + c.line + "\n");
    long long modified = ModifiedNs("trivia.dat");
    EXPECT_EQ(ImportTrivia("in.txt", false, {stdin, case_out.stream, case_err.stream}), kExitFault);
    // The whole of err is compared, so a case also fails if its line raises a second fault.
    EXPECT_EQ(case_err.Text(), "in.txt:3: " + c.fault + "\nwdkedit: 1 fault; nothing written\n");
    EXPECT_EQ(case_out.Text(), "");
    EXPECT_EQ(Trivia(), original);
    EXPECT_EQ(ModifiedNs("trivia.dat"), modified);
  }
  // An empty question where the record's is empty too, and nothing else changes: no fault.
  EXPECT_EQ(Import("2\t\t\n"), kExitDone) << err.Text();
  // Record 2 already has an empty question, so the line equals its record and is left alone.
  EXPECT_EQ(Trivia(), original);
}

TEST_F(Bulk, SeveralFaultsAreAllReportedInLineOrder) {
  WriteTrivia(MakeTriviaBytes(NumberedRecords(3)));
  const std::string text =
      "\tNo slot\tA\n"          // 1: the file has no free slot
      "7\tOutside\tA\n"         // 2
      "1\tFine\tA\n"            // 3
      "x\t\u2603\t\n"           // 4: two faults
      "1\tAgain\tA\n"           // 5
      "\tNo slot either\tA\n";  // 6
  EXPECT_EQ(Import(text), kExitFault);
  EXPECT_EQ(err.Text(),
            "in.txt:1: no free slot left for this new question (0 free slots, 2 new questions)\n"
            "in.txt:2: record 7 is outside the file (records 0 to 2)\n"
            "in.txt:4: the record number \"x\" is not a number\n"
            "in.txt:4: character 1 of the question, U+2603, has no code page 437 byte\n"
            "in.txt:5: record 1 is named twice (first on line 3)\n"
            "in.txt:6: no free slot left for this new question (0 free slots, 2 new questions)\n"
            "wdkedit: 6 faults; nothing written\n");
  EXPECT_EQ(Trivia(), original);
}

TEST_F(Bulk, NewQuestionsFillEveryFreeSlotButNoMore) {
  std::vector<QuestionAnswer> records = NumberedRecords(40);
  // The slots lie apart, with one in the file's last record, 39, so the search for free slots has
  // to reach the end.
  for (int n : {3, 17, 39}) records[static_cast<size_t>(n)] = {"Nada", ""};
  // The mark of a free slot is matched by case: were "nada" taken for one, the fourth question
  // would fit and the first import would not fail.
  records[20] = {"nada", ""};  // no free slot
  WriteTrivia(MakeTriviaBytes(records));
  std::string three, four;
  // Questions 0 to 2 go into `three` and question 3 into `four`, which the next line makes the
  // full list of four.
  for (int i = 0; i < 4; ++i) (i < 3 ? three : four) += "\tNew " + std::to_string(i) + "\tA\n";
  four = three + four;
  EXPECT_EQ(Import(four), kExitFault);
  // Only the fourth line is at fault: the first three have slots, so the lines past the last slot
  // are the ones reported.
  EXPECT_EQ(err.Text(),
            "in.txt:4: no free slot left for this new question (3 free slots, 4 new questions)\n"
            "wdkedit: 1 fault; nothing written\n");
  EXPECT_EQ(Trivia(), original);

  EXPECT_EQ(Import(three), kExitDone);
  // The refused import printed nothing to out, so this summary is all it holds.
  EXPECT_EQ(out.Text(),
            "trivia.dat: 0 records replaced, 3 free slots filled, 0 free slots remain; 0 lines unchanged\n");
  const std::string a = "A";
  // New questions take the free slots from the lowest up, in the order of their lines: 3, 17, 39.
  std::string expected = Edited(Edited(Edited(original, 3, "New 0", &a), 17, "New 1", &a), 39, "New 2", &a);
  EXPECT_EQ(Trivia(), expected);
}

TEST_F(Bulk, DryRunCountsTheSameAndWritesNothing) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}, {"Nada", ""}}));
  // One line replaces record 0 and one fills slot 1, which leaves slot 2 free, the same counts a
  // real import would print.
  const std::string text = "0\tChanged\t\n\tNew\tnew\n";
  long long modified = ModifiedNs("trivia.dat");
  EXPECT_EQ(Import(text, true), kExitDone);
  EXPECT_EQ(out.Text(),
            "trivia.dat (dry run, nothing written): 1 record replaced, 1 free slot filled, 1 free slot remains; "
            "0 lines unchanged\n");
  EXPECT_EQ(Trivia(), original);
  EXPECT_EQ(ModifiedNs("trivia.dat"), modified);
  EXPECT_EQ(Import("7\tQ\tA\n", true), kExitFault) << "a dry run finds the same faults";
  EXPECT_EQ(err.Text(), "in.txt:1: record 7 is outside the file (records 0 to 2)\nwdkedit: 1 fault; nothing written\n");
}

// ---- The import's rough edges -------------------------------------------------------------

TEST_F(Bulk, ExportedFreeSlotsComingBackUnchangedLeaveTheirSlotsToNewQuestions) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}, {"Q2", "A2"}, {"Nada", ""}, {"Nada", "x"}}));
  ASSERT_EQ(Export(), kExitDone);
  // The export has a line "Nada" for each of the slots 1, 3 and 4. Coming back equal, such a line
  // does not claim its slot, unlike a line that puts a new text there by number. So the two new
  // questions get 1 and 3, and only 4 remains.
  const std::string text = out.Text() + "\tNew one?\tyes\n\tNew two?\n";  // the second of two columns
  Collected again;
  WriteFileBytes("in.txt", text);
  ASSERT_EQ(ImportTrivia("in.txt", false, {stdin, again.stream, err.stream}), kExitDone) << err.Text();
  EXPECT_EQ(again.Text(),
            "trivia.dat: 0 records replaced, 2 free slots filled, 1 free slot remains; 5 lines unchanged\n");
  EXPECT_EQ(err.Text(), "");
  const std::string yes = "YES";
  // The two-column line has no answer, so slot 3 keeps its stored one, hence the null pointer.
  EXPECT_EQ(Trivia(), Edited(Edited(original, 1, "New one?", &yes), 3, "New two?", nullptr));
}

TEST_F(Bulk, TheFirstHundredFaultsAreListedTheRestCountedAndTheFirstNonUtf8OneHinted) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}}));
  std::string text;
  for (int i = 1; i <= 150; ++i) {
    text += 'x';
    text += std::to_string(i);
    text += "\tQ\tA\n";
  }
  text += "0\tCaf\x82\tA\n\t\xE9t\xE9\tA\n";  // lines 151 and 152: code page 437 and Latin-1 bytes
  EXPECT_EQ(Import(text), kExitFault);
  std::string expected;
  for (int i = 1; i <= 100; ++i)
    expected += "in.txt:" + std::to_string(i) + ": the record number \"x" + std::to_string(i) + "\" is not a number\n";
  expected +=
      "wdkedit: and 52 more faults, not listed\n"
      "wdkedit: the text is not UTF-8 from line 151 on: a text written under DOS is imported with --charset cp437; one "
      "in Latin-1 needs converting to UTF-8 first (iconv -f LATIN1 -t UTF-8)\n"
      "wdkedit: 152 faults; nothing written\n";
  EXPECT_EQ(err.Text(), expected);
  EXPECT_EQ(Trivia(), original);

  Collected few;
  // Here the faults are few enough to be listed, so the hint is joined to the first of them and
  // not repeated at the second. "Caf" is three characters, which puts the bad byte at character 4.
  WriteFileBytes("in.txt", "1\tCaf\x82\tA\n\t\xE9t\xE9\tA\n");
  EXPECT_EQ(ImportTrivia("in.txt", false, {stdin, out.stream, few.stream}), kExitFault);
  EXPECT_EQ(few.Text(),
            "in.txt:1: the question is not UTF-8 at character 4; the text is not UTF-8: a text written under DOS is "
            "imported with --charset cp437; one in Latin-1 needs converting to UTF-8 first (iconv -f LATIN1 -t UTF-8)\n"
            "in.txt:2: the question is not UTF-8 at character 1\n"
            "wdkedit: 2 faults; nothing written\n")
      << "one hint, at the first such fault";
}

TEST_F(Bulk, ALineTooLongToBeAnyRecordsIsOneFault) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}}));
  EXPECT_EQ(Import("0\tFine\tA\n1\t" + std::string(3 << 20, 'q') + "\n\t\tA"), kExitFault);
  EXPECT_EQ(err.Text(),
            "in.txt:2: the line is longer than 65536 bytes; a record's line is far shorter\n"
            "in.txt:3: the question is empty\n"
            "wdkedit: 2 faults; nothing written\n");
  EXPECT_EQ(Trivia(), original);
}

// The export replaces FILE only once it is complete and on the disk: one that fails
// leaves the old FILE, and no new file beside it.
TEST_F(Bulk, AnExportThatFailsLeavesTheOldFileAsItWas) {
  // 200 records make an export longer than the 4000 bytes the child below may write, so the write
  // fails partway through.
  WriteTrivia(MakeTriviaBytes(NumberedRecords(200)));
  WriteFileBytes("backup.txt", "the old backup\n");
  ASSERT_EQ(::chmod("backup.txt", 0640), 0);
  // The file size limit applies to the child, so the exports further down run without it. The
  // lambda answers with a number, 0 if both the exit status and the message were as expected, and
  // this is the status compared below.
  const int status = RunInChild({.file_size_limit = 4000}, [&] {
    Collected child_err;
    int exported = ExportTrivia("backup.txt", {stdin, out.stream, child_err.stream});
    // strerror supplies the system's wording, so the check does not depend on how the C library
    // phrases the error.
    bool said = child_err.Text() == "wdkedit: backup.txt: the export could not be written whole: " +
                                        std::string(std::strerror(EFBIG)) + " (DOS error 101); the file is as it was\n";
    return exported == kExitFault && said ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFileBytes("backup.txt"), "the old backup\n");
  EXPECT_EQ(Entries("."), (std::vector<std::string>{"backup.txt", "trivia.dat"}));

  ASSERT_EQ(ExportTrivia("backup.txt", Streams()), kExitDone);
  // 36 characters are the header's 22, its line end, and the 13 of "0\tQuestion 0\t".
  EXPECT_EQ(ReadFileBytes("backup.txt").substr(0, 36), kHeader + "\n0\tQuestion 0\t");
  struct stat st;
  ASSERT_EQ(::stat("backup.txt", &st), 0);
  // The mask keeps the permission bits and drops the file type, which st_mode holds too.
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the new file has the old one's mode";
  EXPECT_EQ(Entries("."), (std::vector<std::string>{"backup.txt", "trivia.dat"}));

  // A file can be replaced through its directory whatever its own mode, so the refusal expected
  // here has to come from a look at the mode.
  ASSERT_EQ(::chmod("backup.txt", 0444), 0);
  Collected refused;
  EXPECT_EQ(ExportTrivia("backup.txt", {stdin, out.stream, refused.stream}), kExitFault) << "no write bit: read-only";
  EXPECT_EQ(refused.Text(),
            "wdkedit: backup.txt: cannot write it: " + std::string(std::strerror(EACCES)) + " (DOS error 5)\n");
}

// The export writes into the name DOS reads: Q.TXT made under DOS is the q.txt asked
// for, replaced with its case kept; two such names are refused, since DOS would read
// either. A dangling link names the file to make. What a killed export left beside
// the file goes.
TEST_F(Bulk, AnExportWritesIntoTheNameDosReads) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}}));
  const std::string exported = kHeader + "\n0\tQ0\tA0\n";
  WriteFileBytes("Q.TXT", "edited under DOS\r\n");
  // This name resembles a temporary's but must outlive the export, while the one TemporaryName
  // makes on the next line must be gone: the clean-up goes by the exact pattern.
  WriteFileBytes("Q_EA00.WDK", "of no temporary's pattern: it stays");
  WriteFileBytes(TemporaryName("Q.TXT", 0x3C), "left by a killed export");
  ASSERT_EQ(ExportTrivia("q.txt", Streams()), kExitDone) << err.Text();
  EXPECT_EQ(ReadFileBytes("Q.TXT"), exported);
  // The list is complete: it shows at once that the temporary is gone, the similar name kept, and
  // the text written under the capitals already there.
  EXPECT_EQ(Entries("."), (std::vector<std::string>{"Q.TXT", "Q_EA00.WDK", "trivia.dat"})) << "no q.txt beside it";

  // Both names can exist side by side only on a file system that tells case apart. An exact match
  // for the name asked for does not settle the choice: the export is still refused, and both files
  // keep their text.
  WriteFileBytes("q.txt", "a twin\n");
  Collected twins;
  EXPECT_EQ(ExportTrivia("q.txt", {stdin, out.stream, twins.stream}), kExitFault);
  EXPECT_EQ(twins.Text(),
            "wdkedit: q.txt: several names for it in this directory differ only in case: Q.TXT, q.txt; "
            "DOS would read either, so nothing was exported: keep one of them\n");
  EXPECT_EQ(ReadFileBytes("q.txt"), "a twin\n");
  EXPECT_EQ(ReadFileBytes("Q.TXT"), exported);

  ::mkdir("sub", 0755);
  // A relative link target counts from the link's own directory, so the file to make is
  // sub/made.txt, not made.txt here.
  ASSERT_EQ(::symlink("made.txt", "sub/link.txt"), 0);
  ASSERT_EQ(ExportTrivia("sub/link.txt", Streams()), kExitDone) << err.Text();
  EXPECT_EQ(ReadFileBytes("sub/made.txt"), exported);
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report the new file.
  ASSERT_EQ(::lstat("sub/link.txt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  EXPECT_EQ(Entries("sub"), (std::vector<std::string>{"link.txt", "made.txt"}));
}

// ---- The code page 437 form ---------------------------------------------------------------

TEST_F(Bulk, TheCodePage437FormRoundTripsEveryByteItCanCarry) {
  // Left out are the four bytes that have a meaning in this form: the column separator, the two of
  // the line end and the end-of-file mark. 252 remain.
  std::string carried;
  for (int b = 0; b < 256; ++b)
    if (b != '\t' && b != '\n' && b != '\r' && b != 0x1A) carried += static_cast<char>(b);
  // q1 gets all 252 bytes, since 252 is under the limit of 255. From index 23 on, a byte is its
  // index plus 4, so a1 holds bytes 104 to 203 and q2 holds 154 to 255.
  const std::string q1 = carried.substr(0, 255), a1 = carried.substr(100, 100), q2 = carried.substr(150), a2 = "";
  // The extra "x" is no whole record. It is not exported, but as part of `original` it has to be
  // there after each import.
  WriteTrivia(MakeTriviaBytes({{q1, a1}, {q2, a2}, {"Nada", ""}}) + "x");
  ASSERT_EQ(ExportTrivia("-", Streams(), TextCharSet::kCp437), kExitDone) << err.Text();
  const std::string dos = out.Text();
  EXPECT_EQ(dos, "record\tquestion\tanswer\r\n0\t" + q1 + "\t" + a1 + "\r\n1\t" + q2 + "\t\r\n2\tNada\t\r\n")
      << "the bytes themselves, CR LF";
  // The text is read back without an end-of-file mark, with one at the end, and with a line behind
  // it. That last line has an empty question and would be a fault if it were read.
  for (const std::string& text : {dos, dos + "\x1a", dos + "\x1a\t\tnot read after the end-of-file mark\r\n"}) {
    Collected again, again_err;
    WriteFileBytes("in.txt", text);
    ASSERT_EQ(ImportTrivia("in.txt", false, {stdin, again.stream, again_err.stream}, TextCharSet::kCp437), kExitDone)
        << again_err.Text();
    EXPECT_EQ(again.Text(),
              "trivia.dat: 0 records replaced, 0 free slots filled, 1 free slot remains; 3 lines unchanged\n");
    EXPECT_EQ(Trivia(), original) << "the round trip changes no byte";
  }
}

// A code page 437 text ends at its first Ctrl-Z, as under DOS; lines after it are
// told, with the line the mark stands on, and the import goes on without them. Only
// padding after the mark (what DOS editors leave) is nothing to tell.
TEST_F(Bulk, LinesAfterAnEarlyCtrlZAreToldAndNotRead) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}, {"Nada", ""}}));
  // Lines are counted from the mark on, and empty ones do not count: in the first case these are
  // the rest of the mark's own line and two later ones, three in all. What stands before the mark
  // on its line is still imported, so the second case fills two slots. In the last case a single
  // letter behind 200000 blanks is still found and told.
  const struct {
    const char* name;
    std::string text;
    std::string note;  // "" : none
    int filled;
  } cases[] = {
      {"three lines after the mark", "\tNew\tOne\r\n\x1a\tLost\tTwo\r\n\r\n\tLost\tThree\r\n0\tQ0\tA0",
       "in.txt: the text ends at its end-of-file mark (Ctrl-Z) on line 2; 3 lines after it were not read, as DOS "
       "reads none",
       1},
      {"the mark inside a line", "\tNew\tOne\r\n\tNew\tTwo\x1a and more\r\n",
       "in.txt: the text ends at its end-of-file mark (Ctrl-Z) on line 2; 1 line after it was not read, as DOS reads "
       "none",
       2},
      {"padding after the mark", "\tNew\tOne\r\n\x1a\x1a\r\n   \0\0\r\n" + std::string(100000, '\x1a'), "", 1},
      {"text far after the mark", "\tNew\tOne\r\n\x1a" + std::string(200000, ' ') + "x",
       "in.txt: the text ends at its end-of-file mark (Ctrl-Z) on line 2; 1 line after it was not read, as DOS reads "
       "none",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Collected said, note;
    WriteFileBytes("in.txt", c.text);
    // A dry run, so each case starts with the same two free slots.
    ASSERT_EQ(ImportTrivia("in.txt", true, {stdin, said.stream, note.stream}, TextCharSet::kCp437), kExitDone)
        << note.Text();
    EXPECT_EQ(note.Text(), c.note.empty() ? "" : "wdkedit: " + c.note + "\n");
    EXPECT_NE(said.Text().find(std::to_string(c.filled) + (c.filled == 1 ? " free slot filled" : " free slots filled")),
              std::string::npos)
        << said.Text();
  }
}

TEST_F(Bulk, ADosTextOfNewQuestionsWithLfOrCrLfGoesIntoTheFreeSlots) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}, {"Nada", ""}}));
  // One line ends in CR LF and the other in LF alone. The second question is split in two literals
  // because a hex escape takes in all hex digits that follow: in one piece, the 5 would become
  // part of \x9B.
  const std::string text =
      "\tQu\x82 pasa?\tcaf\x82 ol\x82\r\n\t\x9B"
      "5?\tfive\n\x1a";
  WriteFileBytes("in.txt", text);
  ASSERT_EQ(ImportTrivia("in.txt", false, Streams(), TextCharSet::kCp437), kExitDone) << err.Text();
  const std::string first = "CAF\x82 OL\x82", second = "FIVE";
  EXPECT_EQ(Trivia(), Edited(Edited(original, 1, "Qu\x82 pasa?", &first), 2,
                             "\x9B"
                             "5?",
                             &second));
  Collected utf8_err;
  // The same byte without the character set named: 0x82 cannot start a UTF-8 character, and as the
  // third character of "Qu\x82" it is reported at 3.
  WriteFileBytes("in.txt", "\tQu\x82 pasa?\tyes\r\n");
  EXPECT_EQ(ImportTrivia("in.txt", true, {stdin, out.stream, utf8_err.stream}), kExitFault) << "read as UTF-8";
  EXPECT_NE(utf8_err.Text().find("in.txt:1: the question is not UTF-8 at character 3; the text is not UTF-8: a text "
                                 "written under DOS is imported with --charset cp437"),
            std::string::npos)
      << utf8_err.Text();
}

// The opposite mistake: a UTF-8 text imported with --charset cp437 would store each of
// the bytes of "é" as a character; a line says so, in a dry run too, and the import
// goes on (a DOS text may hold such bytes). A DOS text of no such bytes, or one that
// is no UTF-8, gets no line.
TEST_F(Bulk, AUtf8TextTakenAsCodePage437IsTold) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}, {"Nada", ""}}));
  const std::string told =
      "wdkedit: in.txt: the text reads as UTF-8 (line 2 holds \xC3\xA9), but --charset cp437 takes each of its bytes "
      "as a character of its own (" +
      Glyphs("\xC3\xA9") + "): a text written on this machine is imported without --charset cp437\n";
  // The last case holds the bytes of é too, but the lone 0x82 on its first line makes the text as
  // a whole no UTF-8, so no hint is due. U+009B is a control character and is shown by number, so
  // that it does not reach the terminal.
  const struct {
    const char* name;
    std::string text, note;
  } cases[] = {
      {"UTF-8", "\tPlain?\tyes\n\tCaf\xC3\xA9?\tyes\n", told},
      {"a control character's number, not the character", "\tA\xC2\x9B?\tyes\n",
       "wdkedit: in.txt: the text reads as UTF-8 (line 1 holds U+009B), but --charset cp437 takes each of its bytes "
       "as a character of its own (" +
           Glyphs("\xC2\x9B") + "): a text written on this machine is imported without --charset cp437\n"},
      {"ASCII alone", "\tPlain?\tyes\n", ""},
      {"code page 437", "\tCaf\x82?\tyes\r\n\t\xC3\xA9 too\tyes\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool dry_run : {true, false}) {
      Collected said, note;
      WriteFileBytes("in.txt", c.text);
      // The real import fills slots, so the file is put back before each run. The first case needs
      // both slots; without this, the case after it would have none left.
      WriteFileBytes("trivia.dat", original);
      ASSERT_EQ(ImportTrivia("in.txt", dry_run, {stdin, said.stream, note.stream}, TextCharSet::kCp437), kExitDone);
      EXPECT_EQ(note.Text(), c.note);
    }
  }
}

// An export for DOS goes only to a name DOS opens as that file: no device's name (with
// any extension), no name DOS cannot be given, no literal of the name the emulator
// makes up for another file beside it. A long name is told with the name DOS shows.
TEST_F(Bulk, AnExportForDosGoesOnlyToANameDosOpensAsIt) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}}));
  // Its stem has nine letters, one more than DOS allows, so the emulator shows the file under a
  // made-up short name. The cases about QUESTI~1.TXT below depend on this file being here.
  WriteFileBytes("questions.txt", "the user's, edited under DOS as QUESTI~1.TXT\r\n");
  // Device names are refused in small letters, with an extension and inside a directory alike. The
  // messages give the last part of the path, aux.txt for sub/aux.txt, and spell bytes past 127 as
  // escapes.
  const struct {
    std::string to, said;
  } refused[] = {
      {"nul.txt",
       "nul.txt: DOS opens its device NUL for this name, with any extension or none, never a file: a DOS "
       "program would read the device; nothing exported: give another name"},
      {"CON",
       "CON: DOS opens its device CON for this name, with any extension or none, never a file: a DOS program "
       "would read the device; nothing exported: give another name"},
      {"sub/aux.txt",
       "aux.txt: DOS opens its device AUX for this name, with any extension or none, never a file: a "
       "DOS program would read the device; nothing exported: give another name"},
      {"lpt1",
       "lpt1: DOS opens its device LPT1 for this name, with any extension or none, never a file: a DOS "
       "program would read the device; nothing exported: give another name"},
      {"q;1.txt",
       "q;1.txt: no DOS name (it holds ;; a DOS name is at most 8 characters, or 8, a dot and 3, of "
       "letters, digits and !#$%&'()-@^_`{}~): the DOS emulator lists the file as it is, but other "
       "DOS programs may refuse or split the name; nothing exported: give a DOS name, such as Q1.TXT"},
      {"\xC3\xA9.txt",
       "\\xC3\\xA9.txt: it holds a byte past 127 or a control byte, which this machine spells "
       "otherwise than DOS, so DOS cannot open it; nothing exported: give a DOS name"},
      {"QUESTI~1.TXT",
       "QUESTI~1.TXT: the DOS emulator makes up this name for questions.txt beside it, so a DOS "
       "program would read and change that file, not the export; nothing exported: give a DOS name "
       "without a ~"},
  };
  ::mkdir("sub", 0755);
  // Taken after "sub" is made, so that after each refusal the lists show neither a new file nor a
  // temporary, here or in "sub".
  const auto before = Entries(".");
  for (const auto& r : refused) {
    SCOPED_TRACE(r.to);
    Collected said;
    EXPECT_EQ(ExportTrivia(r.to, {stdin, out.stream, said.stream}, TextCharSet::kCp437), kExitFault);
    EXPECT_EQ(said.Text(), "wdkedit: " + r.said + "\n");
    EXPECT_EQ(Entries("."), before);
    EXPECT_EQ(Entries("sub"), std::vector<std::string>{});
  }
  EXPECT_EQ(ExportTrivia("nul.txt", Streams()), kExitDone) << "the UTF-8 form is no DOS text: " << err.Text();

  // The second name shares its first six letters with questions.txt, so either could get ~1 or ~2
  // and the note gives the range. The suggested names drop the blank and keep the first eight
  // characters. QUESTION.TXT has just eight and gets no note.
  const struct {
    std::string to, said;
  } told[] = {
      {"trivia questions.txt",
       "trivia questions.txt: DOS shows it as TRIVIA~1.TXT, a name the DOS emulator makes "
       "up and numbers in the order it finds such names; a DOS name keeps its own, such as "
       "TRIVIAQU.TXT"},
      {"questions2.txt",
       "questions2.txt: DOS shows it as QUESTI~1.TXT to QUESTI~2.TXT, a name the DOS emulator "
       "makes up and numbers in the order it finds such names; a DOS name keeps its own, such as "
       "QUESTION.TXT"},
      {"QUESTION.TXT", ""},
  };
  for (const auto& t : told) {
    SCOPED_TRACE(t.to);
    Collected said;
    EXPECT_EQ(ExportTrivia(t.to, {stdin, out.stream, said.stream}, TextCharSet::kCp437), kExitDone);
    EXPECT_EQ(said.Text(), t.said.empty() ? "" : "wdkedit: " + t.said + "\n");
    EXPECT_EQ(ReadFileBytes(t.to), "record\tquestion\tanswer\r\n0\tQ0\tA0\r\n");
  }
  EXPECT_EQ(ReadFileBytes("questions.txt"), "the user's, edited under DOS as QUESTI~1.TXT\r\n");

  // The import the other way: QUESTI~1.TXT is what DOS showed of questions.txt, so a
  // literal file of the name (or none) is not what was edited.
  ::unlink("questions2.txt");
  // The order counts: the first pass needs QUESTI~1.TXT to be absent, and the second creates it.
  // Its line would be valid for record 0, so the refusal comes from the name and not from the
  // text.
  for (bool literal : {false, true}) {
    SCOPED_TRACE(literal ? "a literal QUESTI~1.TXT" : "no such file");
    if (literal) WriteFileBytes("QUESTI~1.TXT", "0\tQ0\tA0\r\n");
    Collected said;
    EXPECT_EQ(ImportTrivia("QUESTI~1.TXT", false, {stdin, out.stream, said.stream}, TextCharSet::kCp437), kExitFault);
    EXPECT_EQ(said.Text(),
              "wdkedit: QUESTI~1.TXT: the DOS emulator makes up this name for questions.txt beside it, so what DOS "
              "showed and edited under it is that file; nothing written: import it by its own name, "
              "questions.txt\n");
  }
  EXPECT_EQ(Trivia(), original);
}

TEST_F(Bulk, RecordsTheCodePage437FormCannotCarryRefuseTheWholeExport) {
  // Records 1 to 4 each hold one of the four bytes, record 2 in its answer, so both texts of a
  // record have to be checked.
  WriteTrivia(
      MakeTriviaBytes({{"Fine", "OK"}, {"Tab\there", ""}, {"Fine", "CR\r"}, {"Line\nend", ""}, {"Eof\x1a", ""}}));
  WriteFileBytes("dos.txt", "an older export\r\n");
  for (const char* to : {"-", "dos.txt"}) {
    SCOPED_TRACE(to);
    Collected refused, refused_err;
    EXPECT_EQ(ExportTrivia(to, {stdin, refused.stream, refused_err.stream}, TextCharSet::kCp437), kExitFault);
    EXPECT_EQ(refused_err.Text(),
              "wdkedit: records 1, 2, 3 and 4 hold a tab, a line end or a Ctrl-Z, which the code page 437 form cannot "
              "carry; nothing exported: the UTF-8 form (without --charset cp437) carries every byte\n");
    // Not even the header is printed: the records are checked before the first byte goes out.
    EXPECT_EQ(refused.Text(), "");
    EXPECT_EQ(ReadFileBytes("dos.txt"), "an older export\r\n");
  }
  WriteTrivia(MakeTriviaBytes({{"Fine", "OK"}, {"Tab\there", ""}}) + "z");
  Collected one;
  EXPECT_EQ(ExportTrivia("-", {stdin, out.stream, one.stream}, TextCharSet::kCp437), kExitFault);
  // The 31 characters end behind "a tab, ", far enough to show "record" and "holds" in the
  // singular. The note about the leftover "z" is left out of the comparison.
  EXPECT_EQ(one.Text().substr(0, 31), "wdkedit: record 1 holds a tab, ") << "one record: the singular";
  Collected utf8_err;
  EXPECT_EQ(ExportTrivia("-", {stdin, out.stream, utf8_err.stream}), kExitDone) << "the UTF-8 form carries it";
  EXPECT_EQ(utf8_err.Text(), "wdkedit: trivia.dat ends in 1 byte that is no whole record; it is not exported\n");
}

// ---- The files ----------------------------------------------------------------------

TEST_F(Bulk, MissingDataFileOrTextFile) {
  // No WriteTrivia has run yet, so there is no data file. Both calls append to err, hence the same
  // message twice.
  EXPECT_EQ(Export(), kExitFault);
  EXPECT_EQ(Import("\tQ\tA\n"), kExitFault);
  EXPECT_EQ(err.Text(),
            "wdkedit: trivia.dat: no such file here; run wdkedit in the directory that holds it\n"
            "wdkedit: trivia.dat: no such file here; run wdkedit in the directory that holds it\n");
  // This would fail if the refused import had created trivia.dat. The directory then gets the same
  // message as a missing file, and it is removed below so that a real data file can take the name.
  ASSERT_EQ(::mkdir("trivia.dat", 0755), 0);
  Collected dir_err;
  EXPECT_EQ(ExportTrivia("-", {stdin, out.stream, dir_err.stream}), kExitFault) << "a directory is no data file";
  EXPECT_EQ(dir_err.Text(), "wdkedit: trivia.dat: no such file here; run wdkedit in the directory that holds it\n");
  ASSERT_EQ(::rmdir("trivia.dat"), 0);

  WriteTrivia(MakeTriviaBytes(NumberedRecords(2)));
  Collected missing_err;
  EXPECT_EQ(ImportTrivia("nowhere.txt", false, {stdin, out.stream, missing_err.stream}), kExitFault);
  EXPECT_EQ(missing_err.Text(),
            "wdkedit: nowhere.txt: cannot read it: " + std::string(std::strerror(ENOENT)) + " (DOS error 2)\n");
  // Still empty after all the refused calls that were given this stream.
  EXPECT_EQ(out.Text(), "");
  EXPECT_EQ(Trivia(), original);
}

// What is no file is refused at once, named, with DOS's access denied: trivia.dat a
// FIFO or a device (never waited on, never read), the text to import or the export's
// target a directory, a device or a socket.
TEST_F(Bulk, WhatIsNoFileIsRefusedAtOnceAndNamed) {
  const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "socket");
  // bind is what creates the name "socket" in the directory. Nothing listens on it; the name alone
  // is needed for the two socket cases.
  ASSERT_EQ(::bind(socket_fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::mkdir("folder", 0755), 0);
  WriteFileBytes("in.txt", "\tNew\tA\n");
  // A null make_data_file stands for an ordinary trivia.dat. Opening a FIFO normally waits for its
  // other end and /dev/zero never ends, so code that opened or read them plainly would hang here
  // and not just fail.
  const struct {
    const char* name;
    void (*make_data_file)();
    std::function<int(const BulkStreams&)> run;
    std::string err;
  } cases[] = {
      {"trivia.dat a FIFO, exported", [] { ::mkfifo("trivia.dat", 0666); },
       [](const BulkStreams& s) { return ExportTrivia("-", s); },
       "wdkedit: trivia.dat: cannot open it: it is a FIFO, not a file (DOS error 5)\n"},
      {"trivia.dat a device, imported", [] { (void)!::symlink("/dev/zero", "trivia.dat"); },
       [](const BulkStreams& s) { return ImportTrivia("in.txt", false, s); },
       "wdkedit: trivia.dat: cannot open it for writing: it is a device, not a file (DOS error 5)\n"},
      {"trivia.dat a FIFO, a dry run", [] { ::mkfifo("trivia.dat", 0666); },
       [](const BulkStreams& s) { return ImportTrivia("in.txt", true, s); },
       "wdkedit: trivia.dat: cannot open it: it is a FIFO, not a file (DOS error 5)\n"},
      {"a directory to import", nullptr, [](const BulkStreams& s) { return ImportTrivia("folder", false, s); },
       "wdkedit: folder: cannot read it: it is a directory, not a file (DOS error 5)\n"},
      {"a device to import", nullptr, [](const BulkStreams& s) { return ImportTrivia("/dev/zero", false, s); },
       "wdkedit: /dev/zero: cannot read it: it is a device, not a file (DOS error 5)\n"},
      {"a socket to import", nullptr, [](const BulkStreams& s) { return ImportTrivia("socket", false, s); },
       "wdkedit: socket: cannot read it: it is a socket, not a file (DOS error 5)\n"},
      {"a directory to export into", nullptr, [](const BulkStreams& s) { return ExportTrivia("folder", s); },
       "wdkedit: folder: cannot write it: it is a directory, not a file (DOS error 5)\n"},
      {"a socket to export into", nullptr, [](const BulkStreams& s) { return ExportTrivia("socket", s); },
       "wdkedit: socket: cannot write it: it is a socket, not a file (DOS error 5)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink("trivia.dat");
    if (c.make_data_file) c.make_data_file();
    else WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}}));
    Collected case_out, case_err;
    EXPECT_EQ(c.run({stdin, case_out.stream, case_err.stream}), kExitFault);
    EXPECT_EQ(case_err.Text(), c.err);
    EXPECT_EQ(case_out.Text(), "");
    // Read back only where trivia.dat is a plain file: reading the FIFO or the device here would
    // not come to an end.
    if (!c.make_data_file) {
      EXPECT_EQ(Trivia(), original);
    }
  }
  ::close(socket_fd);
}

TEST_F(Bulk, ImportFromStandardInput) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}}));
  std::FILE* in = std::tmpfile();
  std::fputs("0\tFrom standard input\tyes\n9\tBad\tA\n", in);
  // Writing left the position at the end of the file; without the rewind the import would find no
  // text.
  std::rewind(in);
  EXPECT_EQ(ImportTrivia("-", false, {in, out.stream, err.stream}), kExitFault);
  std::fclose(in);
  // The text has no file name, so its faults are placed in "<stdin>". With a single record the
  // message names that record instead of a range from 0 to 0.
  EXPECT_EQ(
      err.Text(),
      "<stdin>:2: record 9 is outside the file (the file has only record 0)\nwdkedit: 1 fault; nothing written\n");
}

// No write bit in the mode: the import is refused for root too, as the screens refuse
// the file; an export and a dry run only read it.
TEST_F(Bulk, ReadOnlyDataFileIsRefusedForImportAlsoForRoot) {
  // The check runs twice, as the current user and as an unprivileged one, and changing to the
  // other user takes root.
  SKIP_UNLESS_ROOT();
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}}));
  WriteFileBytes("in.txt", "\tNew\tA\n");
  ASSERT_EQ(::chmod("trivia.dat", 0444), 0);
  // Root may open a file for writing whatever its mode, so for root the refusal has to come from a
  // look at the mode bits. The lambda returns a different number for each step that fails, so that
  // the status tells which one it was, also when it runs under the other user.
  auto refused_but_readable = [] {
    Collected child_out, child_err;
    const BulkStreams streams{stdin, child_out.stream, child_err.stream};
    if (ImportTrivia("in.txt", false, streams) != kExitFault) return 1;
    if (child_err.Text() !=
        "wdkedit: trivia.dat: cannot open it for writing: " + std::string(std::strerror(EACCES)) + " (DOS error 5)\n")
      return 2;
    if (child_out.Text() != "") return 3;
    if (ImportTrivia("in.txt", true, streams) != kExitDone) return 4;
    if (ExportTrivia("-", streams) != kExitDone) return 5;
    // child_out holds both results in order: the summary of the dry run, then the export. The slot
    // the dry run counted as filled is still exported as "Nada".
    const std::string expected_out =
        "trivia.dat (dry run, nothing written): 0 records replaced, 1 free slot filled, 0 free slots remain; "
        "0 lines unchanged\n" +
        kHeader + "\n0\tQ0\tA0\n1\tNada\t\n";
    return child_out.Text() == expected_out ? 0 : 6;
  };
  EXPECT_EQ(refused_but_readable(), 0) << "as this user (root in CI)";
  EXPECT_EQ(RunAsUnprivileged(refused_but_readable), 0) << "as an unprivileged user";
  EXPECT_EQ(Trivia(), original);
}

}  // namespace
