// An import's change against every state a power cut could leave the disk in: the
// import's own system calls recorded, each state rebuilt, the next start run on it. The
// file must come back exactly as it was or exactly as imported, and exactly as
// imported once the import has said it is done; and every forcing the change makes must
// be needed for that (the same model without it finds a state that is neither).

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "editor/trivia_file.h"
#include "editor/trivia_recovery.h"
#include "tests/editor/trivia_files.h"
#include "tests/hardening/power_cut_model.h"
#include "tests/support/child_process.h"
#include "tests/support/scripted_io.h"

namespace {

// States looked at for each moment of the change, and the records of the file:
// WDKEDIT_POWER_CUT_STATES and WDKEDIT_POWER_CUT_RECORDS ask for a larger model
// (`make power-cut`).
std::int64_t FromEnvironment(const char* name, std::int64_t otherwise) {
  const char* given = std::getenv(name);
  return given ? std::max<std::int64_t>(otherwise, std::strtoll(given, nullptr, 10)) : otherwise;
}
std::int64_t StatesPerMoment() { return FromEnvironment("WDKEDIT_POWER_CUT_STATES", 2048); }

// A file of `records` records, free slots among them, and an import that changes runs
// of records and fills free slots: writes that span sectors, in several runs.
void MakeFileAndImport(std::int64_t records, std::string& bytes, std::string& text) {
  std::vector<QuestionAnswer> file;
  for (std::int64_t n = 0; n < records; ++n)
    file.emplace_back(n % 7 == 3 || n % 7 == 6 ? "Nada" : std::string("Q").append(std::to_string(n)),
                      n % 7 == 3 || n % 7 == 6 ? "" : "A");
  bytes = MakeTriviaBytes(file);
  text.clear();
  for (std::int64_t n = 1; n < records; n += n % 5 == 2 ? 3 : 1)
    if (n % 7 != 3 && n % 7 != 6 && n % 4 != 0) text += std::to_string(n) + "\tChanged " + std::to_string(n) + "\tX\n";
  text += "\tNew\tD\n";
}

struct Judged {
  std::int64_t states = 0, bad = 0;
  std::string first_bad;  // what was wrong with the first bad one
};

// Where the states are rebuilt: memory where the machine has it, as the next start's
// own forcings there cost nothing.
std::string StateDirectory(const std::string& here) {
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0)
    return "/dev/shm/wdkedit-power-cut-" + std::to_string(::getpid());
  return here + "/state";
}

// The next start on every state a cut after each op may leave; with `first_only`, up
// to the first bad one.
Judged JudgeEveryState(const FileRecording& recording, const std::string& old_bytes, const std::string& new_bytes,
                       bool first_only = false) {
  Judged judged;
  std::mt19937 random(20261225);
  const std::string here = std::filesystem::current_path().string();
  const std::string state_dir = StateDirectory(here);
  for (size_t cut = 0; cut <= recording.ops.size(); ++cut) {
    const bool said = cut > 0 && recording.ops[cut - 1].kind == FileOp::Kind::kSaid;
    if (first_only && judged.bad > 0) break;
    judged.states += ForEachPowerCutState(recording, cut, StatesPerMoment(), random, [&](const DirectoryState& state) {
      if (first_only && judged.bad > 0) return;
      std::filesystem::remove_all(state_dir);
      std::filesystem::create_directory(state_dir);
      for (const auto& [name, bytes] : state) WriteFileBytes(state_dir + "/" + name, bytes);
      if (::chdir(state_dir.c_str()) != 0) return;
      UseTriviaFileName(kTriviaFileName);
      (void)FindTriviaFile();
      int err = 0;
      const PutBack put_back = RecoverTriviaFile(err);
      (void)TakeLinesAfterTheEnd();
      const std::string now = ReadFileBytes("trivia.dat");
      (void)!::chdir(here.c_str());
      std::string wrong;
      if (err || (put_back.outcome != PutBack::Outcome::kNothing && put_back.outcome != PutBack::Outcome::kRestored &&
                  put_back.outcome != PutBack::Outcome::kCutShort))
        wrong = "the undo file could not be put back: " + PutBackNote(put_back);
      else if (now != old_bytes && now != new_bytes) wrong = "trivia.dat is neither as it was nor as imported";
      else if (said && now != new_bytes) wrong = "trivia.dat is not as imported, though the import said it was";
      if (wrong.empty()) return;
      if (judged.bad++ == 0)
        judged.first_bad =
            wrong + " (a cut after op " + std::to_string(cut) + " of " + std::to_string(recording.ops.size()) + ")";
    });
  }
  std::filesystem::remove_all(state_dir);
  return judged;
}

TEST(PowerCut, EveryStateACutCanLeaveComesBackAsItWasOrAsImported) {
  ScratchDir dir;
  std::string old_bytes, text;
  MakeFileAndImport(FromEnvironment("WDKEDIT_POWER_CUT_RECORDS", 8), old_bytes, text);
  WriteFileBytes("trivia.dat", old_bytes);
  ChildProcess import;
  import.Start({WDKEDIT_PATH, "--import", "-"}, {.traced = true}, ChildIo::kPipes);
  ASSERT_EQ(::write(import.Input(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  import.CloseInput();
  const FileRecording recording = RecordFileOps(import, dir.path);
  import.Detach();
  const ProgramRun run = FinishRun(import);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(recording.unexpected, "");
  ASSERT_FALSE(recording.ops.empty());
  ASSERT_EQ(recording.ops.back().kind, FileOp::Kind::kSaid) << "the summary comes once the change is made";
  const std::string new_bytes = ReadFileBytes("trivia.dat");
  ASSERT_NE(new_bytes, old_bytes);

  const Judged as_made = JudgeEveryState(recording, old_bytes, new_bytes);
  std::printf("%lld states after %zu ops of the change\n", static_cast<long long>(as_made.states),
              recording.ops.size());
  EXPECT_EQ(as_made.bad, 0) << as_made.first_bad;

  // Each forcing is needed: without it, some state is lost.
  int forcings = 0;
  FileRecording none = recording;
  for (size_t i = 0; i < recording.ops.size(); ++i) {
    const FileOp::Kind kind = recording.ops[i].kind;
    if (kind != FileOp::Kind::kForceFile && kind != FileOp::Kind::kForceDirectory) continue;
    ++forcings;
    FileRecording without = recording;
    without.ops.erase(without.ops.begin() + static_cast<std::ptrdiff_t>(i));
    EXPECT_GT(JudgeEveryState(without, old_bytes, new_bytes, true).bad, 0)
        << "the forcing at op " << i << " is not needed";
  }
  EXPECT_EQ(forcings, 4) << "the undo file, its name, the records, the undo file's going";
  std::erase_if(none.ops, [](const FileOp& op) {
    return op.kind == FileOp::Kind::kForceFile || op.kind == FileOp::Kind::kForceDirectory;
  });
  EXPECT_GT(JudgeEveryState(none, old_bytes, new_bytes, true).bad, 0) << "with no forcing at all";
}

// A second power cut, during the put-back at the start after the first: states the
// first cut left with the undo file and some records written are put back by a start
// whose own system calls are recorded, and every state a cut of that put-back may
// leave comes back, at the start after it, exactly as the file was before the import.
TEST(PowerCut, ASecondCutDuringThePutBackComesBackAsItWas) {
  ScratchDir dir;
  std::string old_bytes, text;
  MakeFileAndImport(FromEnvironment("WDKEDIT_POWER_CUT_RECORDS", 8), old_bytes, text);
  WriteFileBytes("trivia.dat", old_bytes);
  ChildProcess import;
  import.Start({WDKEDIT_PATH, "--import", "-"}, {.traced = true}, ChildIo::kPipes);
  ASSERT_EQ(::write(import.Input(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  import.CloseInput();
  const FileRecording recording = RecordFileOps(import, dir.path);
  import.Detach();
  ASSERT_EQ(FinishRun(import).status, 0);

  // The first cut: after the records' writes, before their fsync, each state with the
  // undo file there and records half new.
  size_t before_the_records_fsync = 0;
  for (size_t i = 0; i < recording.ops.size(); ++i)
    if (recording.ops[i].kind == FileOp::Kind::kWrite && recording.names.count("trivia.dat") &&
        recording.ops[i].file == recording.names.at("trivia.dat"))
      before_the_records_fsync = i + 1;
  ASSERT_GT(before_the_records_fsync, 0u);
  std::vector<DirectoryState> first_cuts;
  std::mt19937 random(20270104);
  ForEachPowerCutState(recording, before_the_records_fsync, 64, random, [&](const DirectoryState& state) {
    if (first_cuts.size() < 4 && state.count("trivia.und") && state.count("trivia.dat") &&
        state.at("trivia.dat") != old_bytes)
      first_cuts.push_back(state);
  });
  ASSERT_FALSE(first_cuts.empty());
  std::int64_t states = 0;
  for (const DirectoryState& first : first_cuts) {
    ScratchDir start_dir;
    for (const auto& [name, bytes] : first) WriteFileBytes(name, bytes);
    ChildProcess start;  // the export's start puts back before it says anything
    start.Start({WDKEDIT_PATH, "--export", "-"}, {.traced = true}, ChildIo::kPipes);
    const FileRecording put_back = RecordFileOps(start, start_dir.path);
    start.Detach();
    ASSERT_EQ(FinishRun(start).status, 0);
    ASSERT_EQ(put_back.unexpected, "");
    ASSERT_TRUE(ReadFileBytes("trivia.dat") == old_bytes);
    const Judged judged = JudgeEveryState(put_back, old_bytes, old_bytes);
    states += judged.states;
    EXPECT_EQ(judged.bad, 0) << judged.first_bad;
  }
  std::printf("%lld states of a second cut, during %zu put-backs\n", static_cast<long long>(states), first_cuts.size());
}

}  // namespace
