// Trivia files for the editor's tests: 615-byte records whose every byte outside the
// two texts is a known pattern, so a test can see that edits keep them.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <sys/syscall.h>

#include <functional>

#include "tests/support/child_process.h"
#include "tests/support/process_state.h"
#include "tests/support/scripted_io.h"

constexpr size_t kRecordBytes = 615;
constexpr size_t kAnswerOffset = 256;
constexpr size_t kTailOffset = 357;

// The filler byte at `offset` of record `n`: never zero, differs between records.
inline char Filler(int n, size_t offset) {
  return static_cast<char>(1 + (offset * 7 + static_cast<size_t>(n) * 13) % 251);
}

// Record `n` holding the question and answer, filler everywhere else.
inline std::string MakeRecord(int n, const std::string& question, const std::string& answer) {
  std::string r(kRecordBytes, '\0');
  for (size_t i = 0; i < kRecordBytes; ++i) r[i] = Filler(n, i);
  r[0] = static_cast<char>(question.size());
  r.replace(1, question.size(), question);
  r[kAnswerOffset] = static_cast<char>(answer.size());
  r.replace(kAnswerOffset + 1, answer.size(), answer);
  return r;
}

using QuestionAnswer = std::pair<std::string, std::string>;

inline std::string MakeTriviaBytes(const std::vector<QuestionAnswer>& records) {
  std::string bytes;
  for (size_t n = 0; n < records.size(); ++n)
    bytes += MakeRecord(static_cast<int>(n), records[n].first, records[n].second);
  return bytes;
}

// `count` records "Question n" / "ANSWER n".
inline std::vector<QuestionAnswer> NumberedRecords(int count) {
  std::vector<QuestionAnswer> records;
  for (int n = 0; n < count; ++n) records.emplace_back("Question " + std::to_string(n), "ANSWER " + std::to_string(n));
  return records;
}

inline std::string RecordOf(const std::string& file, int n) {
  return file.substr(static_cast<size_t>(n) * kRecordBytes, kRecordBytes);
}

// The number of descriptors this process has open, and how many of them name `path`'s file.
inline int OpenDescriptors(pid_t pid = 0, const std::string& name_suffix = "") {
  std::string dir = pid ? "/proc/" + std::to_string(pid) + "/fd" : "/proc/self/fd";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return -1;
  int count = 0;
  while (dirent* e = ::readdir(d)) {
    std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (!name_suffix.empty()) {
      char target[4096];
      ssize_t n = ::readlink((dir + "/" + entry).c_str(), target, sizeof target - 1);
      if (n < 0) continue;
      std::string t(target, static_cast<size_t>(n));
      if (t.size() < name_suffix.size() ||
          t.compare(t.size() - name_suffix.size(), name_suffix.size(), name_suffix) != 0)
        continue;
    }
    ++count;
  }
  ::closedir(d);
  return count - (pid ? 0 : (name_suffix.empty() ? 1 : 0));  // not the directory stream itself
}

// The browser's screen for record 5 of a file of NumberedRecords(42), rows 1 to 13.
inline const std::string kScreenOfRecord5Of41[] = {
    "           -=-=-=-=-The Wandrick Trivia Editor-=-=-=-=-=-=-",
    "",
    "Question Number [5] of[41]",
    "",
    "",
    "Trivia Question:",
    "Question 5",
    "",
    "Trivia Answer:",
    "ANSWER 5",
    "",
    "Options:(Edit, Next, Previous, First, Skip, Last, Jump, Esc to exit) :",
    "You wish to ? :",
};

// What else may bear the undo file's name, trivia.und, in the current directory: none
// of them is an undo file of the editor's.
struct NotAnUndoFile {
  const char* name;
  void (*make)();
  const char* what;  // what the note says it is
};
inline const NotAnUndoFile kNotUndoFiles[] = {
    {"a file of someone's", [] { WriteFileBytes("trivia.und", "my own notes\n"); }, "it does not begin as one"},
    {"a directory", [] { ::mkdir("trivia.und", 0755); }, "it is a directory"},
    {"a link to nowhere", [] { (void)!::symlink("nowhere", "trivia.und"); }, "it is a link"},
    {"a FIFO", [] { ::mkfifo("trivia.und", 0644); }, "it is a FIFO"},
};

// Runs `body` in a traced child and kills it just before its `nth` positioned write to
// a file whose path ends in `suffix` (from 1; never: it runs to its end). Gives the
// child's status: 128 + SIGKILL when it was killed there.
inline int RunKilledBeforeWrite(const std::function<int()>& body, const std::string& suffix, int nth) {
  ChildProcess child;
  ChildSetup setup;
  setup.traced = true;
  child.StartBody(body, setup, ChildIo::kInherited);
  int writes = 0;
  const bool stopped = child.RunToSyscall([&](const SyscallEntry& call) {
    if (call.number != SYS_pwrite64) return false;
    const std::string path = DescriptorPath(child.Pid(), call.args[0]);
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0 &&
           ++writes == nth;
  });
  if (stopped) child.Kill();
  child.WaitExit(-1);
  return child.Status();
}

// Starts `wdkedit` (the program at `program`) importing `text` from its standard input,
// traced, and leaves it stopped at its first write into trivia.dat: its undo file is
// whole, and it holds the file and the change lock, as an import stopped by SIGSTOP or
// a disk that hangs. False when it never got there.
inline bool StartImportStoppedInItsWrites(ChildProcess& import, const std::string& program, const std::string& text) {
  import.Start({program, "--import", "-"}, {.traced = true}, ChildIo::kPipes);
  if (::write(import.Input(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
  import.CloseInput();
  return import.RunToSyscall([&](const SyscallEntry& call) {
    return call.number == SYS_pwrite64 && DescriptorPath(import.Pid(), call.args[0]).ends_with("/trivia.dat");
  });
}

// An account that can only read trivia.dat holding a read lock over every byte past
// its data, where the programs lock (any account that can read a file can take one):
// "nobody", in a child, until the object goes.
struct ForeignReadLock {
  ChildProcess holder;
  bool held = false;
  ForeignReadLock() {
    holder.StartBody(
        [] {
          const int fd = ::open("trivia.dat", O_RDONLY);
          struct flock lock = {};
          lock.l_type = F_RDLCK;
          lock.l_whence = SEEK_SET;
          lock.l_start = off_t{1} << 40;  // past any data, before every lock byte of the programs
          lock.l_len = 0;                 // to the end of every offset
          if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0 || ::write(STDOUT_FILENO, "l", 1) != 1) return 1;
          char end;
          return ::read(STDIN_FILENO, &end, 1) >= 0 ? 0 : 1;
        },
        {.unprivileged = true}, ChildIo::kPipes);
    char taken = 0;
    held = ::read(holder.Output(), &taken, 1) == 1 && taken == 'l';
  }
  ~ForeignReadLock() {
    holder.CloseInput();
    holder.WaitExit(-1);
  }
};
