// The real wdkedit in its bulk modes, without a terminal: export to standard output,
// to a file and through grep; a round trip; a batch of new questions from standard
// input; faults and their status; the command line's faults; a read-only file as an
// unprivileged user; and ending signals sent while an import writes.

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "editor/trivia_text.h"
#include "tests/editor/trivia_files.h"
#include "tests/support/child_process.h"
#include "tests/support/root_check.h"
#include "tests/support/scripted_io.h"

namespace {

// What a run gave: its exit status (or 128 + the signal that ended it), that signal,
// and its two streams.
using Ran = ProgramRun;

Ran RunEditor(const std::vector<std::string>& args, const std::string& input = "") {
  std::vector<std::string> argv = {WDKEDIT_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, {}, input);
}

const char kUsageLine[] = "Usage: wdkedit [--on-black] [--help | --version | --export [FILE] | --import FILE [--dry-run]]\n";

struct BulkE2e : ::testing::Test {
  ScratchDir dir;
  std::string original;
  void WriteTrivia(const std::string& bytes) {
    original = bytes;
    WriteFileBytes("trivia.dat", bytes);
  }
  std::string Trivia() { return ReadFileBytes("trivia.dat"); }
};

TEST_F(BulkE2e, ExportToStandardOutputToAFileAndThroughGrep) {
  WriteTrivia(MakeTriviaBytes({{"What is the capital of France?", "PARIS"}, {"Nada", ""}, {"Where is Paris, Texas?", "USA"}}));
  const std::string expected = std::string(kTextHeader) +
                               "\n0\tWhat is the capital of France?\tPARIS\n1\tNada\t\n2\tWhere is Paris, Texas?\tUSA\n";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--export"}, {"--export", "-"}, {"--export=-"}}) {
    Ran r = RunEditor(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--export", "backup.txt"}, {"--export=backup.txt"}}) {
    ::unlink("backup.txt");
    Ran r = RunEditor(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFileBytes("backup.txt"), expected);
  }
  Ran grep = RunProgram({"/bin/sh", "-c", std::string(WDKEDIT_PATH) + " --export | grep -i paris"});
  EXPECT_EQ(grep.status, 0);
  EXPECT_EQ(grep.out, "0\tWhat is the capital of France?\tPARIS\n2\tWhere is Paris, Texas?\tUSA\n");
  EXPECT_EQ(Trivia(), original);
}

TEST_F(BulkE2e, RoundTripChangesNoByte) {
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  std::string bytes = MakeTriviaBytes({{every.substr(0, 255), every.substr(156, 100)},
                                       {every.substr(1, 100) + "\t\r\n", every.substr(0, 100)},
                                       {"Damaged", ""},
                                       {"lower-case answer?", "paris"}});
  bytes[2 * kRecordBytes + kAnswerOffset] = static_cast<char>(255);
  WriteTrivia(bytes + "tail");
  Ran exported = RunEditor({"--export", "all.txt"});
  ASSERT_EQ(exported.status, 0);
  EXPECT_EQ(exported.err,
            "wdkedit: record 2: the answer's length byte is 255, more than its 100 characters; exported as those 100\n"
            "wdkedit: trivia.dat ends in 4 bytes that are no whole record; they are not exported\n");
  Ran imported = RunEditor({"--import", "all.txt"});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "trivia.dat: 0 records replaced, 0 free slots filled, 0 free slots remain; 4 lines unchanged\n");
  EXPECT_EQ(Trivia(), original);
}

TEST_F(BulkE2e, ABatchOfNewQuestionsFromStandardInput) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}, {"Q2", "A2"}, {"Nada", ""}, {"Nada", ""}}));
  const std::string batch = "\tWhat is the capital of Peru?\tLima\n\tHow many legs has an ant?\t6\n";
  Ran dry = RunEditor({"--import", "-", "--dry-run"}, batch);
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.out, "trivia.dat (dry run, nothing written): 0 records replaced, 2 free slots filled, 1 free slot remains; "
                     "0 lines unchanged\n");
  EXPECT_EQ(Trivia(), original);

  Ran r = RunEditor({"--import", "-"}, batch);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "trivia.dat: 0 records replaced, 2 free slots filled, 1 free slot remains; 0 lines unchanged\n");
  EXPECT_EQ(r.err, "");
  Ran shown = RunEditor({"--export"});
  EXPECT_EQ(shown.out, std::string(kTextHeader) +
                           "\n0\tQ0\tA0\n1\tWhat is the capital of Peru?\tLIMA\n2\tQ2\tA2\n3\tHow many legs has an ant?\t6\n"
                           "4\tNada\t\n");
  EXPECT_EQ(Trivia().size(), original.size());
}

TEST_F(BulkE2e, FaultsAreListedWithStatusOneAndNothingIsWritten) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}}));
  WriteFileBytes("batch.txt", "0\tFine\tA\n5\tOutside\tA\n\tNew\tA\n\tNo room\tA\n1\t\u2603\tA\n");
  Ran r = RunEditor({"--import", "batch.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "batch.txt:2: record 5 is outside the file (records 0 to 1)\n"
            "batch.txt:4: no free slot left for this new question (1 free slot, 2 new questions)\n"
            "batch.txt:5: character 1 of the question, U+2603, has no code page 437 byte\n"
            "wdkedit: 3 faults; nothing written\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Trivia(), original);

  ::unlink("trivia.dat");
  Ran missing = RunEditor({"--export"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "wdkedit: trivia.dat: no such file here; run wdkedit in the directory that holds it\n");
  EXPECT_EQ(missing.out, "");
}

TEST_F(BulkE2e, CommandLineFaultsEndWithStatusTwo) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}}));
  WriteFileBytes("batch.txt", "\tNew\tA\n");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--dry-run"}, "--dry-run goes with --import"},
      {{"--export", "--dry-run"}, "--dry-run goes with --import"},
      {{"--export", "--import", "batch.txt"}, "--export and --import cannot be used together"},
      {{"--import", "batch.txt", "--import", "batch.txt"}, "option '--import' given twice"},
      {{"--import", "batch.txt", "--dry-run", "--dry-run"}, "option '--dry-run' given twice"},
      {{"--import"}, "option '--import' needs a value"},
      {{"--import="}, "option '--import' needs a file name or -"},
      {{"--export="}, "option '--export' needs a file name or -"},
      {{"--dry-run=yes", "--import", "batch.txt"}, "option '--dry-run' takes no value"},
      {{"--export", "a.txt", "b.txt"}, "unexpected argument 'b.txt'"},
      {{"--merge"}, "unknown option '--merge'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Ran r = RunEditor(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "wdkedit: " + c.message + "\n" + kUsageLine);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Trivia(), original);
    EXPECT_FALSE(FilePresent("a.txt"));
  }
}

TEST_F(BulkE2e, TheDataFileIsFoundWhateverTheCaseOfItsName) {
  const std::string upper = MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}});
  WriteFileBytes("TRIVIA.DAT", upper);
  Ran exported = RunEditor({"--export"});
  EXPECT_EQ(exported.status, 0);
  EXPECT_EQ(exported.out, std::string(kTextHeader) + "\n0\tQ0\tA0\n1\tNada\t\n");
  Ran imported = RunEditor({"--import", "-"}, "\tNew\tnew\n");
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "TRIVIA.DAT: 0 records replaced, 1 free slot filled, 0 free slots remain; 0 lines unchanged\n");
  EXPECT_EQ(RecordOf(ReadFileBytes("TRIVIA.DAT"), 1).substr(0, 4), "\x03New");
  EXPECT_FALSE(FilePresent("trivia.dat"));

  const std::string mixed = MakeTriviaBytes({{"Nada", ""}});
  WriteFileBytes("Trivia.Dat", mixed);
  const std::string now = ReadFileBytes("TRIVIA.DAT");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--export"}, {"--import", "-"}}) {
    Ran r = RunEditor(args, "\tNew\tnew\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "wdkedit: found several names for trivia.dat in this directory, differing only in case: TRIVIA.DAT, "
              "Trivia.Dat\n"
              "wdkedit: it cannot tell which one is meant, so it used none and wrote nothing; keep one of them\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(ReadFileBytes("TRIVIA.DAT"), now);
  EXPECT_EQ(ReadFileBytes("Trivia.Dat"), mixed);
}

TEST_F(BulkE2e, HelpShowsBothModesWithExamples) {
  Ran r = RunEditor({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind(kUsageLine, 0), 0u);
  for (const char* shown : {"--export [FILE]", "--import FILE", "--dry-run", "wdkedit --export | grep -i paris",
                            "wdkedit --import -"})
    EXPECT_NE(r.out.find(shown), std::string::npos) << shown;
}

TEST_F(BulkE2e, ImportIntoAFileWithNoWriteBitIsRefusedAlsoForRoot) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}}));
  ASSERT_EQ(::chmod("trivia.dat", 0444), 0);
  Ran r = RunEditor({"--import", "-"}, "\tNew\tA\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "wdkedit: trivia.dat: cannot open it for writing: Permission denied\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Trivia(), original);
}

TEST_F(BulkE2e, ReadOnlyFileAsUnprivilegedUser) {
  SKIP_UNLESS_ROOT();
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}}));
  ASSERT_EQ(::chmod("trivia.dat", 0444), 0);
  Ran r = RunProgram({WDKEDIT_PATH, "--import", "-"}, {.unprivileged = true}, "\tNew\tA\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "wdkedit: trivia.dat: cannot open it for writing: Permission denied\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Trivia(), original);
}

// ---- Signals while the records are written ---------------------------------------------

// The process's blocked signals, from /proc; 0 when it cannot be read.
unsigned long long BlockedSignals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigBlk:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 16);
  return 0;
}

bool HoldsEndingSignals(pid_t pid) {
  unsigned long long mask = BlockedSignals(pid);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
    if (!((mask >> (signal - 1)) & 1)) return false;
  return true;
}

// The file the process's descriptor is open on; empty when there is none.
std::string FileOf(pid_t pid, std::uint64_t fd) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec).string();
}

bool IsWrite(std::uint64_t number) {
  return number == SYS_write || number == SYS_pwrite64 || number == SYS_writev || number == SYS_pwritev ||
         number == SYS_pwritev2;
}

TEST_F(BulkE2e, EndingSignalsDuringTheWritesWaitUntilTheImportIsComplete) {
  constexpr int kSlots = 32768;
  std::string slots;
  for (int n = 0; n < kSlots; ++n) slots += MakeRecord(n, "Nada", "");
  std::string batch;
  for (int n = 0; n < kSlots; ++n) batch += "\tQuestion " + std::to_string(n) + "?\tanswer " + std::to_string(n) + "\n";
  WriteFileBytes("batch.txt", batch);
  std::string expected = slots;
  for (int n = 0; n < kSlots; ++n) {
    std::string q = "Question " + std::to_string(n) + "?", a = "ANSWER " + std::to_string(n);
    size_t at = static_cast<size_t>(n) * kRecordBytes;
    expected.replace(at, 1 + q.size(), static_cast<char>(q.size()) + q);
    expected.replace(at + kAnswerOffset, 1 + a.size(), static_cast<char>(a.size()) + a);
  }
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    WriteFileBytes("trivia.dat", slots);
    // The import is stopped at its first write into this folder made with the ending
    // signals held, before any record is written; the signal goes there.
    ChildProcess import;
    import.Start({WDKEDIT_PATH, "--import", "batch.txt"}, {.traced = true}, ChildIo::kPipes);
    ASSERT_TRUE(import.RunToSyscall([&](const SyscallEntry& call) {
      return IsWrite(call.number) && FileOf(import.Pid(), call.args[0]).rfind(dir.path + "/", 0) == 0 &&
             HoldsEndingSignals(import.Pid());
    })) << "the import never wrote with the ending signals held";
    ASSERT_EQ(::kill(import.Pid(), signal), 0);
    import.Detach();
    Ran r = FinishRun(import);
    std::string file = Trivia();
    ASSERT_EQ(file.size(), slots.size());
    ASSERT_TRUE(file == expected) << "the import is complete: every record written whole";
    EXPECT_EQ(r.out, "trivia.dat: 0 records replaced, 32768 free slots filled, 0 free slots remain; 0 lines unchanged\n")
        << "the last line comes out before the signal acts";
    EXPECT_EQ(r.signal, signal) << "then the signal acts as it would have";
  }
}

}  // namespace
