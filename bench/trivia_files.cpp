// Scratch directories and trivia files for the benchmarks.

#include "bench/trivia_files.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/report.h"
#include "tests/support/child_process.h"

namespace {

// Builds the input files of the benchmarks in temporary directories that are removed at exit. The
// list behind this function ties the two together: each new directory is added to it, and the exit
// handler walks it.
std::vector<std::string>& ScratchDirectories() {
  static std::vector<std::string> dirs;
  return dirs;
}

void RemoveScratchDirectories() {
  // With an error code, a failed removal is passed over instead of throwing during exit.
  std::error_code ignored;
  for (const auto& dir : ScratchDirectories()) std::filesystem::remove_all(dir, ignored);
}

std::string Record(const std::string& question, const std::string& answer) {
  // Fixed 615-byte layout: a length byte at 0 with the question from 1, a length byte at 256 with
  // the answer from 257, zeros elsewhere. A length must fit its byte, so at most 255.
  std::string record(615, '\0');
  record[0] = static_cast<char>(question.size());
  record.replace(1, question.size(), question);
  record[256] = static_cast<char>(answer.size());
  record.replace(257, answer.size(), answer);
  return record;
}

}  // namespace

std::string ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "wdkbench.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) Fail("cannot make a scratch directory");
  // Registers the handler once. The call in the condition has already built the static list, so
  // the list is destroyed after the handler has run, not before.
  if (ScratchDirectories().empty()) std::atexit(RemoveScratchDirectories);
  ScratchDirectories().push_back(pattern);
  return pattern;
}

void WriteTriviaFile(const std::string& dir, int count, int empty_slot) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(count) * 615);
  for (int n = 0; n < count; ++n) {
    std::string number = std::to_string(n);
    // An empty_slot of -1 matches no record, which leaves the file without a free slot.
    bytes += n == empty_slot ? Record("Nada", "")
                             : Record("Question " + number + ": which number comes right after " + number + "?",
                                      "ANSWER " + std::to_string(n + 1));
  }
  std::ofstream out(dir + "/trivia.dat", std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) Fail("cannot write " + dir + "/trivia.dat");
}

void WriteSampleTriviaFile(const std::string& dir) {
  std::string out = dir + "/trivia.dat";
  ProgramRun run =
      RunProgram({WDK_MAKE_SAMPLE_TRIVIA, WDK_SAMPLE_QUESTIONS, out});  // its report shown only when it fails
  if (run.status != 0) Fail("make_sample_trivia failed:\n" + run.out + run.err);
}
