// The real wdkedit in its bulk modes, without a terminal: export to standard output,
// to a file and through grep; a round trip; a batch of new questions from standard
// input; faults and their status; the command line's faults; a read-only file as an
// unprivileged user; signals sent and kills at random moments while a large import
// writes; a file changed between the plan and the writes; put-backs that fail; a
// file-size limit; an address-space limit.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>

#include "console/files/temporary_files.h"
#include "tests/editor/trivia_files.h"
#include "tests/support/child_process.h"
#include "tests/support/process_state.h"
#include "tests/support/root_check.h"
#include "tests/support/sanitizers.h"
#include "tests/support/scripted_io.h"

namespace {

// What a run gave: its exit status (or 128 + the signal that ended it), that signal,
// and its two streams.
using Ran = ProgramRun;

// The C library's words for an errno, as the program puts them into its messages.
std::string Words(int err) { return std::strerror(err); }

// The first line of every export.
const std::string kHeader = "record\tquestion\tanswer";

Ran RunEditor(const std::vector<std::string>& args, const std::string& input = "") {
  std::vector<std::string> argv = {WDKEDIT_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, {}, input);
}

// Limits for a run: a file size, with SIGXFSZ as the system leaves it so that the
// program must see to it, and an address space, in bytes; -1 for none.
struct Limits {
  long file_size = -1;
  long address_space = -1;
};

bool SetLimit(int resource, long bytes) {
  struct rlimit r = {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  return bytes < 0 || ::setrlimit(resource, &r) == 0;
}

Ran RunEditorLimited(const std::vector<std::string>& args, const std::string& input, const Limits& limits) {
  std::vector<std::string> argv = {WDKEDIT_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  argv = CommandOf(argv);
  ChildProcess editor;
  editor.StartBody(
      [&] {
        ::signal(SIGXFSZ, SIG_DFL);
        if (!SetLimit(RLIMIT_FSIZE, limits.file_size) || !SetLimit(RLIMIT_AS, limits.address_space))
          return kChildSetupFailed;
        std::vector<char*> args_c;
        for (const auto& a : argv) args_c.push_back(const_cast<char*>(a.c_str()));
        args_c.push_back(nullptr);
        ::execv(args_c[0], args_c.data());
        return kChildExecFailed;
      },
      {}, ChildIo::kPipes);
  return FinishRun(editor, input);
}

const char kUsageLine[] = "Usage: wdkedit [--export [FILE] | --import FILE] [OPTION]...\n";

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
  WriteTrivia(
      MakeTriviaBytes({{"What is the capital of France?", "PARIS"}, {"Nada", ""}, {"Where is Paris, Texas?", "USA"}}));
  const std::string expected =
      kHeader + "\n0\tWhat is the capital of France?\tPARIS\n1\tNada\t\n2\tWhere is Paris, Texas?\tUSA\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--export"}, {"--export", "-"}, {"--export=-"}}) {
    Ran r = RunEditor(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--export", "backup.txt"}, {"--export=backup.txt"}}) {
    ::unlink("backup.txt");
    Ran r = RunEditor(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFileBytes("backup.txt"), expected);
  }
  Ran grep = RunProgram({"/bin/sh", "-c", ShellCommandOf(WDKEDIT_PATH) + " --export | grep -i paris"});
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
  EXPECT_EQ(imported.out,
            "trivia.dat: 0 records replaced, 0 free slots filled, 0 free slots remain; 4 lines unchanged\n");
  EXPECT_EQ(Trivia(), original);
}

TEST_F(BulkE2e, ABatchOfNewQuestionsFromStandardInput) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}, {"Q2", "A2"}, {"Nada", ""}, {"Nada", ""}}));
  const std::string batch = "\tWhat is the capital of Peru?\tLima\n\tHow many legs has an ant?\t6\n";
  Ran dry = RunEditor({"--import", "-", "--dry-run"}, batch);
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.out,
            "trivia.dat (dry run, nothing written): 0 records replaced, 2 free slots filled, 1 free slot remains; "
            "0 lines unchanged\n");
  EXPECT_EQ(Trivia(), original);

  Ran r = RunEditor({"--import", "-"}, batch);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "trivia.dat: 0 records replaced, 2 free slots filled, 1 free slot remains; 0 lines unchanged\n");
  EXPECT_EQ(r.err, "");
  Ran shown = RunEditor({"--export"});
  EXPECT_EQ(shown.out,
            kHeader +
                "\n0\tQ0\tA0\n1\tWhat is the capital of Peru?\tLIMA\n2\tQ2\tA2\n3\tHow many legs has an ant?\t6\n"
                "4\tNada\t\n");
  EXPECT_EQ(Trivia().size(), original.size());
}

// Runs the child on until it sleeps in the opening of a FIFO; false when it ended
// first. A hang fails the test, it does not hang it.
bool WaitsInOpen(ChildProcess& child) {
  for (int polls = 0; polls < 60'000; ++polls) {
    if (SleepsInOpen(child.Pid())) return true;
    if (child.WaitExit(1)) return false;
  }
  return false;
}

// A named pipe is a stream: an import of one waits for its writer and takes what it
// writes; an export into one gives the whole export to the reader that is there, and
// with none there is refused at once (a cron job never hangs on it).
TEST_F(BulkE2e, ANamedPipeIsAStreamThatAnImportWaitsForAndAnExportNever) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}}));
  ASSERT_EQ(::mkfifo("new.txt", 0666), 0);
  ChildProcess import;
  import.Start({WDKEDIT_PATH, "--import", "new.txt"}, {}, ChildIo::kPipes);
  ASSERT_TRUE(WaitsInOpen(import)) << "it did not wait for the pipe's writer";
  const int writer = ::open("new.txt", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string batch = "\tWhat is the capital of Peru?\tLima\n";
  EXPECT_EQ(::write(writer, batch.data(), batch.size()), static_cast<ssize_t>(batch.size()));
  ::close(writer);
  const Ran imported = FinishRun(import);
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out,
            "trivia.dat: 0 records replaced, 1 free slot filled, 0 free slots remain; 0 lines unchanged\n");

  ASSERT_EQ(::mkfifo("all.txt", 0666), 0);
  const Ran unread = RunEditor({"--export", "all.txt"});
  EXPECT_EQ(unread.status, 1);
  EXPECT_EQ(unread.err,
            "wdkedit: all.txt: it is a FIFO that nothing reads; an export waits for no reader, so nothing was "
            "exported: start its reader first, or give a file name\n");
  const int reader = ::open("all.txt", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const Ran exported = RunEditor({"--export", "all.txt"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.err, "");
  std::string read(200, '\0');
  read.resize(static_cast<size_t>(std::max<ssize_t>(0, ::read(reader, read.data(), read.size()))));
  ::close(reader);
  EXPECT_EQ(read, "record\tquestion\tanswer\n0\tQ0\tA0\n1\tWhat is the capital of Peru?\tLIMA\n");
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
      {{"--export", "a.txt", "b\x1b]0;owned\x07"}, "unexpected argument 'b\\x1B]0;owned\\x07'"},
      {{"--merge"}, "unknown option '--merge'"},
      {{"--merge\x1b[2J=x"}, "unknown option '--merge\\x1B[2J'"},
      {{"--charset", "cp437"}, "--charset goes with --export or --import"},
      {{"--export", "--charset", "latin1"}, "--charset takes utf-8 or cp437, not 'latin1'"},
      {{"--export", "--charset=\x1b[2J"}, "--charset takes utf-8 or cp437, not '\\x1B[2J'"},
      {{"--export", "--charset"}, "option '--charset' needs a value"},
      {{"--export", "--charset", "cp437", "--charset=utf-8"}, "option '--charset' given twice"},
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

// For an editor under DOS: code page 437 bytes with CR LF out, CR LF or LF in.
TEST_F(BulkE2e, TheCodePage437FormBothWays) {
  WriteTrivia(MakeTriviaBytes({{"Caf\x82 or th\x82?", "TH\x82"}, {"Nada", ""}}));
  const std::string dos = "record\tquestion\tanswer\r\n0\tCaf\x82 or th\x82?\tTH\x82\r\n1\tNada\t\r\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--export", "--charset", "cp437"}, {"--charset=CP437", "--export", "-"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Ran r = RunEditor(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, dos);
  }
  Ran utf8 = RunEditor({"--export", "--charset", "utf-8"});
  EXPECT_EQ(utf8.out, "record\tquestion\tanswer\n0\tCaf\u00e9 or th\u00e9?\tTH\u00e9\n1\tNada\t\n");
  Ran in = RunEditor({"--import", "-", "--charset", "cp437"},
                     "\t\x9A"
                     "ber?\t\x81"
                     "ber\n\x1a");
  EXPECT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(in.out, "trivia.dat: 0 records replaced, 1 free slot filled, 0 free slots remain; 0 lines unchanged\n");
  EXPECT_EQ(RecordOf(Trivia(), 1).substr(0, 6),
            "\x05\x9A"
            "ber?");
}

TEST_F(BulkE2e, TheDataFileIsFoundWhateverTheCaseOfItsName) {
  const std::string upper = MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}});
  WriteFileBytes("TRIVIA.DAT", upper);
  Ran exported = RunEditor({"--export"});
  EXPECT_EQ(exported.status, 0);
  EXPECT_EQ(exported.out, kHeader + "\n0\tQ0\tA0\n1\tNada\t\n");
  Ran imported = RunEditor({"--import", "-"}, "\tNew\tnew\n");
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out,
            "TRIVIA.DAT: 0 records replaced, 1 free slot filled, 0 free slots remain; 0 lines unchanged\n");
  EXPECT_EQ(RecordOf(ReadFileBytes("TRIVIA.DAT"), 1).substr(0, 4), "\x03New");
  EXPECT_FALSE(FilePresent("trivia.dat"));

  // Two names or more that differ only in case are in doubt, the exact one among them too.
  const std::string now = ReadFileBytes("TRIVIA.DAT");
  const struct {
    const char* other;
    const char* named;
  } doubts[] = {{"Trivia.Dat", "TRIVIA.DAT, Trivia.Dat"}, {"trivia.dat", "TRIVIA.DAT, trivia.dat"}};
  for (const auto& d : doubts) {
    SCOPED_TRACE(d.other);
    const std::string other = MakeTriviaBytes({{"Nada", ""}});
    WriteFileBytes(d.other, other);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--export"}, {"--import", "-"}}) {
      Ran r = RunEditor(args, "\tNew\tnew\n");
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, std::string("wdkedit: found several names for trivia.dat in this directory, differing only in "
                                   "case: ") +
                           d.named +
                           "\nwdkedit: it cannot tell which one is meant, so it used none and wrote nothing; keep one "
                           "of them\n");
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(ReadFileBytes("TRIVIA.DAT"), now);
    EXPECT_EQ(ReadFileBytes(d.other), other);
    ::unlink(d.other);
  }
}

TEST_F(BulkE2e, HelpShowsBothModesWithExamples) {
  Ran r = RunEditor({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind(kUsageLine, 0), 0u);
  for (const char* shown :
       {"--export [FILE]", "--import FILE", "--dry-run", "wdkedit --export | grep -i paris", "wdkedit --import -"})
    EXPECT_NE(r.out.find(shown), std::string::npos) << shown;
}

TEST_F(BulkE2e, ImportIntoAFileWithNoWriteBitIsRefusedAlsoForRoot) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}}));
  ASSERT_EQ(::chmod("trivia.dat", 0444), 0);
  Ran r = RunEditor({"--import", "-"}, "\tNew\tA\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "wdkedit: trivia.dat: cannot open it for writing: " + Words(EACCES) + " (DOS error 5)" + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Trivia(), original);
}

// As an unprivileged user: a file no one may write, and a directory the user may not
// write, where the undo file cannot be made beside trivia.dat.
TEST_F(BulkE2e, AnImportAsAnUnprivilegedUserNeedsTheFileAndItsDirectoryWritable) {
  SKIP_UNLESS_ROOT();
  const struct {
    const char* name;
    mode_t file_mode, dir_mode;
    std::string err;
  } cases[] = {
      {"no write bit on trivia.dat", 0444, 0777,
       "wdkedit: trivia.dat: cannot open it for writing: " + Words(EACCES) + " (DOS error 5)" + "\n"},
      {"a directory it may not write", 0666, 0555,
       "wdkedit: trivia.und: cannot write the old records there: " + Words(EACCES) + " (DOS error 5)" +
           "; nothing written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}}));
    ASSERT_EQ(::chmod("trivia.dat", c.file_mode), 0);
    ASSERT_EQ(::chmod(".", c.dir_mode), 0);
    Ran r = RunProgram({WDKEDIT_PATH, "--import", "-"}, {.unprivileged = true}, "\tNew\tA\n");
    ASSERT_EQ(::chmod(".", 0777), 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Trivia(), original);
    EXPECT_FALSE(FilePresent("trivia.und"));
  }
}

// Something of the undo file's name that is not one: every mode says so once at its
// start; an export and a dry run go on, an import writes nothing.
TEST_F(BulkE2e, AnUndoFileThatIsNotOneIsToldOnceAndKeepsTheImportOut) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}}));
  for (bool directory : {false, true}) {
    SCOPED_TRACE(directory ? "a directory" : "a file of someone's");
    const std::string note = std::string("wdkedit: trivia.und is not an undo file of wdkedit (") +
                             (directory ? "it is a directory" : "it does not begin as one") +
                             "); no change of trivia.dat can be made until it is renamed or removed\n";
    const struct {
      std::vector<std::string> args;
      int status;
      std::string err;
    } cases[] = {
        {{"--export", "all.txt"}, 0, note},
        {{"--import", "-", "--dry-run"}, 0, note},
        {{"--import", "-"}, 1, note + "wdkedit: trivia.dat: nothing written while trivia.und is in the way\n"},
    };
    if (directory) {
      ASSERT_EQ(::mkdir("trivia.und", 0755), 0);
    } else {
      WriteFileBytes("trivia.und", "my own notes\n");
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.args));
      Ran r = RunEditor(c.args, "\tNew\tA\n");
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(Trivia(), original);
    }
    EXPECT_TRUE(directory ? std::filesystem::is_directory("trivia.und")
                          : ReadFileBytes("trivia.und") == "my own notes\n");
    std::filesystem::remove("trivia.und");
  }
}

// ---- A large import, and what may come while its records are written --------------------

// 32768 free slots, a new question for each, and the file as the import leaves it.
struct LargeImport {
  static constexpr int kSlots = 32768;
  std::string slots, batch, imported;
  LargeImport() {
    for (int n = 0; n < kSlots; ++n) slots += MakeRecord(n, "Nada", "");
    imported = slots;
    for (int n = 0; n < kSlots; ++n) {
      const std::string q = "Question " + std::to_string(n) + "?", a = "answer " + std::to_string(n);
      batch += "\t" + q + "\t" + a + "\n";
      const std::string stored_a = "ANSWER " + std::to_string(n);
      const size_t at = static_cast<size_t>(n) * kRecordBytes;
      imported.replace(at, 1 + q.size(), static_cast<char>(q.size()) + q);
      imported.replace(at + kAnswerOffset, 1 + stored_a.size(), static_cast<char>(stored_a.size()) + stored_a);
    }
  }
};
const char kLargeSummary[] =
    "trivia.dat: 0 records replaced, 32768 free slots filled, 0 free slots remain; 0 lines unchanged\n";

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
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1})
    if (!((mask >> (signal - 1)) & 1)) return false;
  return true;
}

// The file the process's descriptor is open on; empty when there is none.
std::string FileOf(pid_t pid, std::uint64_t fd) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec).string();
}

// Every signal that can wait waits while the records are written, and then ends the
// import as made, with status 0: a script that retries on a failure files nothing twice.
TEST_F(BulkE2e, SignalsDuringTheWritesWaitUntilTheImportIsComplete) {
  const LargeImport large;
  WriteFileBytes("batch.txt", large.batch);
  const std::pair<int, const char*> signals[] = {
      {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}, {SIGUSR1, "SIGUSR1"}};
  for (const auto& [signal, name] : signals) {
    SCOPED_TRACE(name);
    WriteFileBytes("trivia.dat", large.slots);
    // The import is stopped at its first write into this folder made with the ending
    // signals held, before any record is written; the signal goes there.
    ChildProcess import;
    import.Start({WDKEDIT_PATH, "--import", "batch.txt"}, {.traced = true}, ChildIo::kPipes);
    ASSERT_TRUE(import.RunToSyscall([&](const SyscallEntry& call) {
      return Writes(call) && FileOf(import.Pid(), call.args[0]).rfind(dir.path + "/", 0) == 0 &&
             HoldsEndingSignals(import.Pid());
    })) << "the import never wrote with the ending signals held";
    ASSERT_EQ(::kill(import.Pid(), signal), 0);
    import.Detach();
    Ran r = FinishRun(import);
    ASSERT_TRUE(Trivia() == large.imported) << "the import is complete: every record written whole";
    EXPECT_EQ(r.out, kLargeSummary) << "the last line comes out";
    EXPECT_EQ(r.status, 0) << "and the status says the import is made";
    EXPECT_EQ(r.err, "wdkedit: " + std::string(name) +
                         " came while the records were written: the import is made, and ends here\n");
    EXPECT_FALSE(FilePresent("trivia.und"));
  }
}

// The indices, among the system calls that may change a file, of those an import of
// the large batch makes with the ending signals held: every call of its change, from
// the undo file's making to the last line out. One whole traced run counts them.
int CallsInTheChange(const LargeImport& large) {
  WriteFileBytes("trivia.dat", large.slots);
  ChildProcess whole;
  whole.Start({WDKEDIT_PATH, "--import", "batch.txt"}, {.traced = true}, ChildIo::kPipes);
  int in_change = 0;
  whole.RunToSyscall([&](const SyscallEntry& call) {
    if (MayChangeFiles(call) && HoldsEndingSignals(whole.Pid())) ++in_change;
    return false;  // to its end
  });
  return in_change;
}

// Killed before a system call of its change picked at random, the import leaves, after
// the next start, the file exactly as it was or exactly as imported; the same import
// again then never fills a question twice.
TEST_F(BulkE2e, KilledAtRandomMomentsTheNextStartFindsTheFileWholeOneWayOrTheOther) {
  const LargeImport large;
  WriteFileBytes("batch.txt", large.batch);
  const int calls = CallsInTheChange(large);
  ASSERT_GT(calls, 10) << "the change makes its undo file, saves, writes and removes it";
  const char* given = std::getenv("WDKEDIT_KILL_SEED");  // to try a seed printed before again
  const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  std::printf("kills before one of the %d calls of the change, seed %u\n", calls, seed);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pick(0, calls - 1);
  int as_it_was = 0, as_imported = 0, put_back = 0, cut_short = 0;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const int killed_before = pick(random);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", try " + std::to_string(attempt) + ", killed before call " +
                 std::to_string(killed_before) + " of the change");
    WriteFileBytes("trivia.dat", large.slots);
    ChildProcess import;
    import.Start({WDKEDIT_PATH, "--import", "batch.txt"}, {.traced = true}, ChildIo::kPipes);
    int seen = 0;
    ASSERT_TRUE(import.RunToSyscall([&](const SyscallEntry& call) {
      return MayChangeFiles(call) && HoldsEndingSignals(import.Pid()) && seen++ == killed_before;
    }));
    import.Kill();
    const bool left = FilePresent("trivia.und");

    Ran next = RunEditor({"--export", "all.txt"});
    EXPECT_EQ(next.status, 0);
    EXPECT_FALSE(FilePresent("trivia.und"));
    // The undo file appears only whole: one left is put back, said when the change had
    // written a record, silently when it had not.
    if (left) {
      const bool said = next.err.find(" is undone: its ") != std::string::npos;
      EXPECT_TRUE(said || next.err.empty()) << next.err;
      EXPECT_EQ(std::count(next.err.begin(), next.err.end(), '\n'), said ? 1 : 0) << next.err;
      ++(said ? put_back : cut_short);
    } else {
      EXPECT_EQ(next.err, "");
    }
    const std::string file = Trivia();
    ASSERT_TRUE(file == large.slots || file == large.imported) << "never a mix, never a torn record";
    Ran again = RunEditor({"--import", "batch.txt"});
    if (file == large.slots) {
      ++as_it_was;
      EXPECT_EQ(again.status, 0) << again.err;
    } else {
      ++as_imported;
      EXPECT_EQ(again.status, 1) << "no free slot is left: nothing is filled twice";
    }
    EXPECT_TRUE(Trivia() == large.imported);
  }
  std::printf("kills: %d left the file as it was (%d put back, %d with nothing yet written), %d as imported\n",
              as_it_was, put_back, cut_short, as_imported);
}

// The moment an import takes trivia.dat alone for its writes, its text read and
// planned: the second lock it asks for without waiting (the first shares the file, at
// its opening).
std::function<bool(const SyscallEntry&)> TakesTheFileAlone() {
  return [asked = 0](const SyscallEntry& call) mutable { return AsksForLockWithoutWaiting(call) && ++asked == 2; };
}

// The moment an import has read the file and begins to read its text.
bool ReadsItsText(const SyscallEntry& call) { return ReadsFrom(call, STDIN_FILENO); }

// "record 1 changed since...": what an import says of a file another program changed.
std::string ChangedSince(const std::string& records) {
  return "wdkedit: trivia.dat: " + records +
         " changed since the import began (another program wrote to it); nothing written: run the import again\n";
}

TEST_F(BulkE2e, AFileChangedBetweenThePlanAndTheWritesIsNotWritten) {
  const struct {
    const char* name;
    int record;         // changed meanwhile
    size_t offset;      // at this byte of it
    std::string bytes;  // to these
    std::string err;    // what the import says; empty: it goes on
  } cases[] = {
      {"the question of a record a line names", 0, 0,
       "\x11"
       "Changed meanwhile",
       ChangedSince("record 0")},
      {"the answer of a record a line leaves as it is", 2, kAnswerOffset,
       "\x03"
       "A22",
       ChangedSince("record 2")},
      {"the free slot chosen, filled", 1, 0,
       "\x10"
       "Filled meanwhile",
       ChangedSince("record 1")},
      {"another free slot, filled", 4, 0,
       "\x10"
       "Filled meanwhile",
       ChangedSince("record 4")},
      {"a record made a free slot", 5, 0, "\x04Nada", ChangedSince("record 5")},
      {"a record no line names", 3, 0,
       "\x11"
       "Changed meanwhile",
       ""},
      {"the tail of a record a line names", 0, kTailOffset, "game data", ""},
  };
  const std::string batch = "0\tNew zero\tA\n2\tQ2\tA2\n\tNew one\tB\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}, {"Q2", "A2"}, {"Q3", "A3"}, {"Nada", ""}, {"Q5", "A5"}}));
    ChildProcess import;
    import.Start({WDKEDIT_PATH, "--import", "-"}, {.traced = true}, ChildIo::kPipes);
    ASSERT_GT(::write(import.Input(), batch.data(), batch.size()), 0);
    import.CloseInput();
    ASSERT_TRUE(import.RunToSyscall(TakesTheFileAlone()));
    std::string meanwhile = original;
    meanwhile.replace(static_cast<size_t>(c.record) * kRecordBytes + c.offset, c.bytes.size(), c.bytes);
    WriteFileBytes("trivia.dat", meanwhile);
    import.Detach();
    Ran r = FinishRun(import);
    EXPECT_EQ(r.err, c.err);
    if (!c.err.empty()) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(Trivia() == meanwhile) << "nothing written over the other program's change";
    } else {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, "trivia.dat: 1 record replaced, 1 free slot filled, 1 free slot remains; 1 line unchanged\n");
      const std::string now = Trivia();
      EXPECT_EQ(RecordOf(now, 0).substr(0, 9), "\x08New zero");
      EXPECT_EQ(RecordOf(now, 1).substr(0, 8), "\x07New one");
      EXPECT_EQ(RecordOf(now, c.record).substr(c.offset, c.bytes.size()), c.bytes) << "the change meanwhile kept";
    }
    EXPECT_FALSE(FilePresent("trivia.und"));
  }
}

// While an import reads its text from a slow source, the sysop edits a record with E
// or moves a backup into place: the import's plan rests on what it read first, so an
// edit is never undone (not even by a line that holds the record's old texts, as an
// export taken before has) and a file moved into place is never written into the old one.
TEST_F(BulkE2e, WhatChangesWhileTheTextIsReadIsNeverWrittenOver) {
  const std::string replaced =
      "wdkedit: trivia.dat was replaced while the text was read (another file has its name now); nothing written: run "
      "the import again\n";
  const std::string start = MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}, {"Q2", "A2"}});
  std::string edited = start;
  edited.replace(0, 7,
                 "\x06"
                 "Edited");
  std::string filled = start;
  filled.replace(kRecordBytes, 7,
                 "\x06"
                 "Filled");
  const struct {
    const char* name;
    std::string text;       // the import's
    std::string meanwhile;  // trivia.dat's bytes, written in place or moved into place
    bool moved;
    std::string err;
  } cases[] = {
      {"an edit of a record a line names", "0\tNew zero\tA\n", edited, false, ChangedSince("record 0")},
      {"an edit of a record whose old line comes back", "0\tQ0\tA0\n2\tNew two\tB\n", edited, false,
       ChangedSince("record 0")},
      {"the free slot a new question takes, filled", "\tNew one\tB\n", filled, false, ChangedSince("record 1")},
      {"a backup moved into place", "2\tNew two\tB\n", start, true, replaced},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTrivia(start);
    ChildProcess import;
    import.Start({WDKEDIT_PATH, "--import", "-"}, {.traced = true}, ChildIo::kPipes);
    ASSERT_TRUE(import.RunToSyscall(ReadsItsText));
    if (c.moved) {
      WriteFileBytes("backup.dat", c.meanwhile);
      ASSERT_EQ(::rename("backup.dat", "trivia.dat"), 0);
    } else {
      WriteFileBytes("trivia.dat", c.meanwhile);
    }
    import.Detach();
    Ran r = FinishRun(import, c.text);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Trivia() == c.meanwhile) << "nothing written over it";
    EXPECT_FALSE(FilePresent("trivia.und"));
  }
}

// A put-back that fails, at a start or after a failed write, is said: trivia.und stays,
// and the next start that can put the records back does.
TEST_F(BulkE2e, APutBackThatFailsSaysSoAndLeavesTheUndoFileForTheNextStart) {
  const int kRecords = 3000;  // three blocks of the change
  std::string batch;
  for (int n = 0; n < kRecords; ++n) batch += std::to_string(n) + "\tChanged " + std::to_string(n) + "\t\n";
  WriteFileBytes("batch.txt", batch);
  // The import, traced, stopped before the first write of its second block into
  // trivia.dat: its first block of records is written.
  auto stop_after_the_first_block = [&](ChildProcess& import) {
    import.Start({WDKEDIT_PATH, "--import", "batch.txt"}, {.traced = true}, ChildIo::kPipes);
    int writes = 0;
    return import.RunToSyscall([&](const SyscallEntry& call) {
      // One write for each record's fields: the 1025th is the second block's first.
      return Writes(call) && FileOf(import.Pid(), call.args[0]) == dir.path + "/trivia.dat" && ++writes == 1025;
    });
  };
  const struct {
    const char* name;
    std::function<Ran()> fault;
    std::string err;
  } cases[] = {
      {"at a start, with trivia.dat read-only",
       [&] {
         ChildProcess killed;
         if (!stop_after_the_first_block(killed)) return Ran{};
         killed.Kill();
         ::chmod("trivia.dat", 0444);
         Ran r = RunEditor({"--export", "all.txt"});
         ::chmod("trivia.dat", 0644);
         return r;
       },
       "wdkedit: trivia.dat: a change was cut short, and putting its records back failed: " + Words(EACCES) +
           " (DOS error 5)" + "; trivia.und stays, and the next start tries again\n"},
      {"after a failed write, the put-back failing too",
       [&] {
         ChildProcess import;
         if (!stop_after_the_first_block(import)) return Ran{};
         // From here on, no byte of trivia.dat can be written: neither the next block
         // nor the records put back.
         const struct rlimit one_byte = {1, 1};
         if (::prlimit(import.Pid(), RLIMIT_FSIZE, &one_byte, nullptr) != 0) return Ran{};
         import.Detach();
         return FinishRun(import);
       },
       "wdkedit: trivia.dat: writing record 1024 failed: " + Words(EFBIG) + " (DOS error 101)" +
           "; putting the records back failed too (" + Words(EFBIG) +
           " (DOS error 101)): trivia.und stays, and the next start of wdkedit puts them back\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTrivia(MakeTriviaBytes(NumberedRecords(kRecords)));
    const Ran r = c.fault();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    ASSERT_TRUE(FilePresent("trivia.und"));
    EXPECT_FALSE(Trivia() == original) << "the first block is still written";

    Ran next = RunEditor({"--export", "all.txt"});
    EXPECT_EQ(next.status, 0);
    EXPECT_TRUE(std::regex_match(next.err, std::regex("wdkedit: trivia\\.dat: the import that was cut short on "
                                                      "[-0-9]+ [0-9:]+ is undone: its 3000 records are as they were "
                                                      "before it; make it again\n")))
        << next.err;
    EXPECT_TRUE(Trivia() == original);
    EXPECT_FALSE(FilePresent("trivia.und"));
  }
}

// A file-size limit (SIGXFSZ, left to the program) is a write that fails like one on a
// full disk: the records are put back and the message names the record that failed.
TEST_F(BulkE2e, AFileSizeLimitIsUndoneAndReportedLikeAFullDisk) {
  WriteTrivia(MakeTriviaBytes(NumberedRecords(100)));
  std::string batch;
  for (int n = 40; n < 60; ++n) batch += std::to_string(n) + "\tChanged " + std::to_string(n) + "\t\n";
  const struct {
    const char* name;
    long limit;
    std::string message;
  } cases[] = {
      {"in the middle of record 50's fields", 50 * 615 + 300,
       "wdkedit: trivia.dat: writing record 50 failed: " + Words(EFBIG) + " (DOS error 101)" +
           "; the records written were put back: the file is as it was\n"},
      {"within the undo file", 2000,
       "wdkedit: trivia.und: cannot write the old records there: " + Words(EFBIG) + " (DOS error 101)" +
           "; nothing written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ran r = RunEditorLimited({"--import", "-"}, batch, {.file_size = c.limit});
    EXPECT_EQ(r.signal, 0) << "not ended by SIGXFSZ";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Trivia() == original);
    EXPECT_FALSE(FilePresent("trivia.und"));
  }
}

// Memory stays bounded by what the file can take, whatever the text holds.
TEST_F(BulkE2e, TwoHundredMegabytesOfEmptyLinesUnderALimitedAddressSpace) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
  if (ProgramsRunByEmulator()) GTEST_SKIP() << "an emulator reserves address space of its own for the program";
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}}));
  {
    std::FILE* f = std::fopen("empty.txt", "wb");
    const std::string block(1 << 20, '\n');
    for (int i = 0; i < 200; ++i) std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
  }
  Ran r = RunEditorLimited({"--import", "empty.txt"}, "", {.address_space = 768L << 20});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "trivia.dat: 0 records replaced, 0 free slots filled, 1 free slot remains; 0 lines unchanged\n");
  EXPECT_EQ(r.err, "wdkedit: empty.txt holds no question lines; nothing to import\n");
  EXPECT_EQ(Trivia(), original);
  ::unlink("empty.txt");
}

}  // namespace

namespace {

// What an import says on standard error with its standard output as `how` leaves it.
Ran ImportWithOutput(const std::string& how, const std::vector<std::string>& args) {
  if (how == "a reader that left") {
    std::vector<std::string> argv = {WDKEDIT_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess import;
    import.Start(argv, {.traced = true}, ChildIo::kPipes);
    import.CloseOutput();  // before the import writes anything
    import.Detach();
    return FinishRun(import);
  }
  std::string command = "exec " + ShellCommandOf(WDKEDIT_PATH);
  for (size_t i = 0; i < args.size(); ++i) command += " \"$" + std::to_string(i + 1) + "\"";
  command += how == "full" ? " >/dev/full" : " >&-";
  std::vector<std::string> argv = {"/bin/sh", "-c", command, "sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

// The exit status tells what became of the file: an import that made its change ends
// with 0 whatever became of its summary (the summary lost is said on standard error, and
// a reader that left never ends the program), so a script never files the same new
// questions twice; a dry run, whose summary is all it does, ends with 1.
TEST_F(BulkE2e, TheStatusTellsWhatBecameOfTheFileWhateverBecameOfTheSummary) {
  const std::string slots = MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}, {"Nada", ""}});
  WriteFileBytes("new.txt", "\tNew\tA\n");
  const struct {
    const char* how;
    int err;
    const char* dos;  // its DOS error number
  } cases[] = {{"full", ENOSPC, "101"}, {"closed", EBADF, "6"}, {"a reader that left", EPIPE, "162"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    WriteTrivia(slots);
    const Ran dry = ImportWithOutput(c.how, {"--import", "new.txt", "--dry-run"});
    EXPECT_EQ(dry.status, 1);
    const std::string fault = Words(c.err) + " (DOS error " + c.dos + ")";
    EXPECT_EQ(dry.err, "wdkedit: trivia.dat: the dry run's summary could not be written: " + fault + "\n");
    const Ran made = ImportWithOutput(c.how, {"--import", "new.txt"});
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(made.err,
              "wdkedit: trivia.dat: the import is made, but its summary could not be written: " + fault + "\n");
    EXPECT_EQ(RecordOf(Trivia(), 1).substr(0, 4), "\x03New");
    const Ran again = ImportWithOutput(c.how, {"--import", "new.txt"});
    EXPECT_EQ(again.status, 0) << "one free slot was left for it";
    EXPECT_EQ(RecordOf(Trivia(), 2).substr(0, 4), "\x03New");
  }
}

}  // namespace

namespace {

// Reads the child's error stream until `text` has come (or the stream ends), and gives
// what came.
std::string ErrorsUntil(ChildProcess& child, const std::string& text) {
  std::string got;
  char buffer[512];
  while (got.find(text) == std::string::npos) {
    struct pollfd ready = {child.Errors(), POLLIN, 0};
    if (::poll(&ready, 1, 60'000) <= 0) break;  // a hang fails the test, it does not hang it
    const ssize_t n = ::read(child.Errors(), buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// An import stopped in the middle of its writes (SIGSTOP, a disk that hangs) holds the
// file: every other start waits for it, says so within a moment, can be ended by
// SIGTERM, SIGINT or SIGQUIT with nothing done, and goes on once the import does.
TEST_F(BulkE2e, AStartThatWaitsForAStoppedChangeSaysSoAndCanBeEnded) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}, {"Q2", "A2"}}));
  ChildProcess stopped;
  ASSERT_TRUE(StartImportStoppedInItsWrites(stopped, WDKEDIT_PATH, "2\tNew two\tB\n"));
  ASSERT_TRUE(FilePresent("trivia.und")) << "stopped after its undo file is whole";
  const std::string waiting = "wdkedit: waiting: another wdkedit is changing trivia.dat (Ctrl-C gives up)\n";
  const std::string given_up = "wdkedit: gave up waiting for trivia.dat; nothing written\n";
  const struct {
    std::vector<std::string> args;
    int signal;
  } cases[] = {
      {{"--export", "all.txt"}, SIGTERM},
      {{"--import", "-", "--dry-run"}, SIGINT},
      {{"--import", "-"}, SIGQUIT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> argv = {WDKEDIT_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ChildProcess start;
    start.Start(argv, {}, ChildIo::kPipes);
    std::string err = ErrorsUntil(start, waiting);
    ASSERT_EQ(err, waiting);
    ASSERT_EQ(::kill(start.Pid(), c.signal), 0);
    const ProgramRun ended = FinishRun(start, "\tNew\tA\n");
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(err + ended.err, waiting + given_up);
    EXPECT_EQ(ended.out, "");
  }
  EXPECT_FALSE(FilePresent("all.txt"));

  // Once the import goes on, so does a start that waits for it.
  ChildProcess start;
  start.Start({WDKEDIT_PATH, "--export", "all.txt"}, {}, ChildIo::kPipes);
  const std::string err = ErrorsUntil(start, waiting);
  ASSERT_EQ(err, waiting);
  stopped.Detach();
  EXPECT_EQ(FinishRun(stopped).status, 0);
  const ProgramRun exported = FinishRun(start);
  EXPECT_EQ(exported.status, 0);
  EXPECT_EQ(err + exported.err, waiting);
  EXPECT_NE(ReadFileBytes("all.txt").find("2\tNew two\tB"), std::string::npos);
}

// An export or a dry run that waited for an import's writes, the import killed
// meanwhile (after its first record, before its second): the wait's end puts the
// records back before a record is read, so the export holds the file as it was.
TEST_F(BulkE2e, AnExportWaitingOnAnImportThatIsKilledReadsTheFileAsItWas) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}, {"Q2", "A2"}}));
  ASSERT_EQ(RunEditor({"--export", "before.txt"}).status, 0);
  const std::string writing = "wdkedit: waiting: an import is writing to trivia.dat (Ctrl-C gives up)\n";
  for (const bool dry_run : {false, true}) {
    SCOPED_TRACE(dry_run ? "a dry run" : "an export");
    WriteFileBytes("trivia.dat", original);
    // The import, traced, stopped as it makes its undo file's temporary: it holds the
    // file alone, and no undo file is there yet for a start to find.
    ChildProcess import;
    import.Start({WDKEDIT_PATH, "--import", "-"}, {.traced = true}, ChildIo::kPipes);
    const std::string text = "0\tNew zero\tZ\n2\tNew two\tB\n";
    ASSERT_EQ(::write(import.Input(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    import.CloseInput();
    ASSERT_TRUE(import.RunToSyscall([&](const SyscallEntry& call) {
      return call.number == SYS_openat && (static_cast<int>(call.args[2]) & O_CREAT);
    }));
    ChildProcess reader;
    reader.Start(dry_run ? std::vector<std::string>{WDKEDIT_PATH, "--import", "-", "--dry-run"}
                         : std::vector<std::string>{WDKEDIT_PATH, "--export", "all.txt"},
                 {}, ChildIo::kPipes);
    std::string err = ErrorsUntil(reader, writing);
    ASSERT_EQ(err, writing);
    int writes = 0;  // one write for each record's fields
    ASSERT_TRUE(import.RunToSyscall([&](const SyscallEntry& call) {
      return call.number == SYS_pwrite64 && FileOf(import.Pid(), call.args[0]) == dir.path + "/trivia.dat" &&
             ++writes == 2;
    }));
    import.Kill();
    ASSERT_TRUE(FilePresent("trivia.und"));
    const ProgramRun read = FinishRun(reader, "0\tNew zero\tZ\n");
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_NE((err + read.err).find("the import that was cut short on "), std::string::npos) << err + read.err;
    EXPECT_TRUE(Trivia() == original) << "put back before it read a record";
    EXPECT_FALSE(FilePresent("trivia.und"));
    if (dry_run) EXPECT_NE(read.out.find("1 record replaced"), std::string::npos) << read.out;
    else EXPECT_EQ(ReadFileBytes("all.txt"), ReadFileBytes("before.txt"));
  }
}

// On a file system that keeps no locks no temporary tells whether its maker still holds
// it: the next change (or put-back) takes a killed import's away all the same.
TEST_F(BulkE2e, AKilledImportsTemporaryGoesWithTheNextChangeWhereNoLocksAreKept) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}, {"Q2", "A2"}}));
  const ChildSetup no_locks = {.no_file_locks = true};
  ChildProcess import;
  ChildSetup traced = no_locks;
  traced.traced = true;
  import.Start({WDKEDIT_PATH, "--import", "-"}, traced, ChildIo::kPipes);
  const std::string text = "2\tNew two\tB\n";
  ASSERT_EQ(::write(import.Input(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  import.CloseInput();
  ASSERT_TRUE(import.RunToSyscall([&](const SyscallEntry& call) {
    const std::string file = Writes(call) ? FileOf(import.Pid(), call.args[0]) : "";
    return file.starts_with(dir.path + "/") && IsTemporaryFor("trivia.und", file.substr(dir.path.size() + 1));
  }));
  import.Kill();
  const auto temporaries = [] {
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator("."))
      count += IsTemporaryFor("trivia.und", e.path().filename().string());
    return count;
  };
  ASSERT_EQ(temporaries(), 1);
  std::vector<std::string> argv = CommandOf({WDKEDIT_PATH, "--import", "-"});
  const Ran r = RunProgram(argv, no_locks, "0\tNew zero\tZ\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(temporaries(), 0);
  EXPECT_FALSE(FilePresent("trivia.und"));
}

// An account that can only read trivia.dat holds a read lock where the programs lock:
// an import is refused at once, in words that blame no wdkedit; an export reads on.
TEST_F(BulkE2e, AReadLockOfAnAccountThatCanOnlyReadTheFileBlocksNothingForEver) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}, {"Q2", "A2"}}));
  ASSERT_EQ(::chmod("trivia.dat", 0644), 0);
  ForeignReadLock lock;
  ASSERT_TRUE(lock.held);
  const Ran imported = RunEditor({"--import", "-"}, "1\tNew one\tB\n");
  EXPECT_EQ(imported.status, 1);
  EXPECT_EQ(imported.err,
            "wdkedit: trivia.dat is being read by a program that may not write it (an export or a dry run of an "
            "account without write access, or another account's program); nothing written: import again once that "
            "is done\n");
  EXPECT_TRUE(Trivia() == original);
  const Ran exported = RunEditor({"--export", "all.txt"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.err, "");
  EXPECT_NE(ReadFileBytes("all.txt").find("0\tQ0\tA0"), std::string::npos);
}

// An import killed while it writes its undo file's temporary leaves that temporary;
// the next start of any mode takes it away (a change or not), nothing else changed.
TEST_F(BulkE2e, AKilledImportsTemporaryGoesWithTheNextRunOfAnyMode) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}, {"Q2", "A2"}}));
  const auto temporaries = [] {
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator("."))
      count += IsTemporaryFor("trivia.und", e.path().filename().string());
    return count;
  };
  const std::vector<std::string> next_runs[] = {
      {"--export", "all.txt"}, {"--import", "-", "--dry-run"}, {"--import", "-"}};
  for (const auto& next : next_runs) {
    SCOPED_TRACE(::testing::PrintToString(next));
    ChildProcess import;
    import.Start({WDKEDIT_PATH, "--import", "-"}, {.traced = true}, ChildIo::kPipes);
    const std::string text = "2\tNew two\tB\n";
    ASSERT_EQ(::write(import.Input(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    import.CloseInput();
    ASSERT_TRUE(import.RunToSyscall([&](const SyscallEntry& call) {
      const std::string file = Writes(call) ? FileOf(import.Pid(), call.args[0]) : "";
      return file.starts_with(dir.path + "/") && IsTemporaryFor("trivia.und", file.substr(dir.path.size() + 1));
    }));
    import.Kill();
    ASSERT_EQ(temporaries(), 1);
    const Ran r = RunEditor(next, "0\tQ0\tA0\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(temporaries(), 0);
    EXPECT_FALSE(FilePresent("trivia.und"));
    EXPECT_TRUE(Trivia() == original);
  }
}

// The undo file cannot be removed once every record is written (here the folder loses
// its write bit just then): the import is made, and says so, status 0, with the fault
// on standard error; the undo file, marked done, is removed by the next start, which
// puts nothing back.
TEST_F(BulkE2e, AnUndoFileThatCannotBeRemovedLeavesTheImportMadeAndToldSo) {
  WriteTrivia(MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}, {"Q2", "A2"}}));
  // The file and its folder are the unprivileged account's, as a BBS account's are.
  ASSERT_EQ(::chown("trivia.dat", 65534, 65534), 0);
  ASSERT_EQ(::chown(".", 65534, 65534), 0);
  ChildProcess import;
  import.Start({WDKEDIT_PATH, "--import", "-"}, {.unprivileged = true, .traced = true}, ChildIo::kPipes);
  const std::string text = "2\tNew two\tB\n";
  ASSERT_EQ(::write(import.Input(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  import.CloseInput();
  ASSERT_TRUE(import.RunToSyscall([&](const SyscallEntry& call) {
    return (call.number == SYS_unlink || call.number == SYS_unlinkat) && FilePresent("trivia.und") &&
           ReadFileBytes("trivia.dat").find("New two") != std::string::npos;
  }));
  ASSERT_EQ(::chmod(".", 0555), 0);
  import.Detach();
  const ProgramRun made = FinishRun(import);
  ASSERT_EQ(::chmod(".", 0755), 0);
  EXPECT_EQ(made.status, 0);
  EXPECT_EQ(made.out, "trivia.dat: 1 record replaced, 0 free slots filled, 1 free slot remains; 0 lines unchanged\n");
  EXPECT_EQ(made.err, "wdkedit: trivia.dat: the change is made, but trivia.und could not be removed: " + Words(EACCES) +
                          " (DOS error 5); it is marked done, and the next start of wdkedit removes it\n");
  const std::string imported = Trivia();
  EXPECT_NE(imported, original);
  ASSERT_TRUE(FilePresent("trivia.und"));
  const Ran next = RunEditor({"--export", "all.txt"});
  EXPECT_EQ(next.status, 0);
  EXPECT_EQ(next.err, "") << "nothing to tell: nothing is put back";
  EXPECT_FALSE(FilePresent("trivia.und"));
  EXPECT_TRUE(Trivia() == imported) << "the import stays made";
}

}  // namespace

namespace {

// An export killed while it writes leaves its temporary beside the file (of the one
// pattern), never the file half written; the next export takes the leftover away.
TEST_F(BulkE2e, AKilledExportLeavesNothingPastTheNextOne) {
  WriteTrivia(MakeTriviaBytes(NumberedRecords(200)));
  WriteFileBytes("all.txt", "the export before\n");
  ChildProcess killed;
  killed.Start({WDKEDIT_PATH, "--export", "all.txt"}, {.traced = true}, ChildIo::kPipes);
  ASSERT_TRUE(killed.RunToSyscall([&](const SyscallEntry& call) {
    return Writes(call) &&
           IsTemporaryFor("all.txt", std::filesystem::path(DescriptorPath(killed.Pid(), call.args[0])).filename());
  }));
  killed.Kill();
  const auto leftovers = [] {
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator("."))
      count += IsTemporaryFor("all.txt", e.path().filename());
    return count;
  };
  EXPECT_EQ(leftovers(), 1);
  EXPECT_EQ(ReadFileBytes("all.txt"), "the export before\n");
  const Ran next = RunEditor({"--export", "all.txt"});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(leftovers(), 0);
  EXPECT_NE(ReadFileBytes("all.txt").find("199\tQuestion 199\tANSWER 199"), std::string::npos);
}

}  // namespace
