// The real wdkedit in its bulk modes, without a terminal: export to standard output,
// to a file and through grep; a round trip; a batch of new questions from standard
// input; faults and their status; the command line's faults; a read-only file as an
// unprivileged user; and ending signals sent while an import writes.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "editor/trivia_text.h"
#include "tests/editor/trivia_files.h"
#include "tests/support/scripted_io.h"

namespace {

// What a run gave: its exit status or the signal that ended it, and its two streams.
struct Ran {
  int status = -1;  // exit status, or -1 when a signal ended it
  int signal = 0;
  std::string out, err;
};

// A file outside the program's folder for one of its standard streams.
struct StreamFile {
  StreamFile() {
    char tmpl[] = "/tmp/wandrick-stream-XXXXXX";
    int fd = ::mkstemp(tmpl);
    ::close(fd);
    path = tmpl;
  }
  ~StreamFile() { ::unlink(path.c_str()); }
  std::string path;
};

struct Started {
  pid_t pid;
  StreamFile in, out, err;
};

// Starts `argv` in `cwd`, `input` on standard input.
void Start(Started& s, const std::vector<std::string>& argv, const std::string& cwd, const std::string& input) {
  WriteFileBytes(s.in.path, input);
  std::fflush(nullptr);
  s.pid = ::fork();
  if (s.pid == 0) {
    int in = ::open(s.in.path.c_str(), O_RDONLY), out = ::open(s.out.path.c_str(), O_WRONLY | O_TRUNC),
        err = ::open(s.err.path.c_str(), O_WRONLY | O_TRUNC);
    if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(120);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
}

Ran Finish(Started& s) {
  int status = 0;
  ::waitpid(s.pid, &status, 0);
  Ran r;
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  r.out = ReadFileBytes(s.out.path);
  r.err = ReadFileBytes(s.err.path);
  return r;
}

Ran RunEditor(const std::vector<std::string>& args, const std::string& input = "") {
  Started s;
  std::vector<std::string> argv = {WDKEDIT_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  Start(s, argv, ".", input);
  return Finish(s);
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
  Started s;
  Start(s, {"/bin/sh", "-c", std::string(WDKEDIT_PATH) + " --export | grep -i paris"}, ".", "");
  Ran grep = Finish(s);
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
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}}));
  ASSERT_EQ(::chmod("trivia.dat", 0444), 0);
  Started s;
  Start(s, {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
            ProgramCopyForUnprivileged(WDKEDIT_PATH), "--import", "-"},
        ".", "\tNew\tA\n");
  Ran r = Finish(s);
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

bool Holds(unsigned long long mask, int signal) { return (mask >> (signal - 1)) & 1; }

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
    // The signal goes once the program holds the ending signals, which it does only
    // while it writes; a run that ends before it is seen holding them is run again.
    bool sent = false;
    for (int attempt = 0; attempt < 20 && !sent; ++attempt) {
      WriteFileBytes("trivia.dat", slots);
      Started s;
      Start(s, {WDKEDIT_PATH, "--import", "batch.txt"}, ".", "");
      for (;;) {
        unsigned long long blocked = BlockedSignals(s.pid);
        if (Holds(blocked, SIGTERM) && Holds(blocked, SIGINT) && Holds(blocked, SIGHUP) && Holds(blocked, SIGQUIT)) {
          sent = ::kill(s.pid, signal) == 0;
          break;
        }
        int status;
        if (::waitpid(s.pid, &status, WNOHANG) == s.pid) {
          s.pid = -1;
          break;
        }
      }
      if (s.pid < 0) continue;
      Ran r = Finish(s);
      std::string file = Trivia();
      ASSERT_EQ(file.size(), slots.size());
      ASSERT_TRUE(file == expected) << "the import is complete: every record written whole";
      EXPECT_EQ(r.out, "trivia.dat: 0 records replaced, 32768 free slots filled, 0 free slots remain; 0 lines unchanged\n")
          << "the last line comes out before the signal acts";
      if (r.status == 0) sent = false;  // it ended before the signal came: again
      else EXPECT_EQ(r.signal, signal) << "then the signal acts as it would have";
    }
    EXPECT_TRUE(sent) << "the writes were never caught";
  }
}

}  // namespace
