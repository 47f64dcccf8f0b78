// The scripted terminal and small helpers for in-process tests.

#include "tests/support/scripted_io.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor/colour_codes.h"
#include "installer/colour_codes.h"

int ScriptedIo::ReadAhead(unsigned char* buffer, int size) {
  size_t n = std::min(answers.size(), static_cast<size_t>(size));
  std::memcpy(buffer, answers.data(), n);
  answers.erase(0, n);
  return static_cast<int>(n);
}

int ScriptedIo::Read(unsigned char* buffer, int size, int timeout_ms) {
  if (break_signal) return kReadInterrupted;
  if (chunks.empty()) return timeout_ms >= 0 ? kReadTimedOut : kReadEnded;
  if (chunk_pos == 0 && timeout_ms >= 0 && !mid_pause) {
    mid_pause = true;  // the next burst comes after the wait runs out
    return kReadTimedOut;
  }
  mid_pause = false;
  std::string& chunk = chunks.front();
  size_t n = std::min(chunk.size() - chunk_pos, static_cast<size_t>(size));
  std::memcpy(buffer, chunk.data() + chunk_pos, n);
  chunk_pos += n;
  if (chunk_pos == chunk.size()) {
    chunks.erase(chunks.begin());
    chunk_pos = 0;
  }
  return static_cast<int>(n);
}

void ScriptedIo::Write(std::string_view bytes) {
  if (bytes.find("\x1b[6n") == std::string_view::npos) {
    output.append(bytes);
    return;
  }
  if (!background_answer.empty() && bytes.find("\x1b]11;?") != std::string_view::npos)
    answers += "\x1b]11;" + background_answer + "\x07";
  answers += "\x1b[" + std::to_string(start_row) + ";" + std::to_string(start_col) + "R";
}

void StartConsole(ScriptedIo& io, bool installer_codes) {
  if (installer_codes)
    SetUpConsoleWith(io, {"wdkins", &kInstallerColourCodes});
  else
    SetUpConsoleWith(io, {"wdkedit", &kEditorColourCodes});
}

namespace {
struct ProgramEnded {
  int status;
};
[[noreturn]] void ThrowEnd(int status) { throw ProgramEnded{status}; }
}  // namespace

int RunUntilEnd(const std::function<void()>& body) {
  SetProgramEndHook(ThrowEnd);
  int status = -1;
  try {
    body();
  } catch (const ProgramEnded& e) {
    status = e.status;
  }
  SetProgramEndHook(nullptr);
  return status;
}

std::string ModelRow(int row) {
  const ScreenModel& m = ConsoleScreen();
  std::string s;
  for (int c = 1; c <= m.cols; ++c) {
    const ScreenCell& cell = ModelCell(m, c, row);
    s += cell.known ? static_cast<char>(cell.byte) : ' ';
  }
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

int ModelColour(int col, int row) { return ModelCell(ConsoleScreen(), col, row).attr & kAttrForeground; }

bool ModelBlink(int col, int row) { return (ModelCell(ConsoleScreen(), col, row).attr & kAttrBlink) != 0; }

std::string ModelText() {
  std::string s;
  for (int r = 1; r <= ConsoleScreen().rows; ++r) s += ModelRow(r) + "\n";
  s.erase(s.find_last_not_of('\n') + 1);
  return s;
}

ScratchDir::ScratchDir() {
  char tmpl[] = "/tmp/wandrick-test-XXXXXX";
  path = ::mkdtemp(tmpl);
  ::chmod(path.c_str(), 0777);  // unprivileged helpers may need to work in it
  old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(path);
}

ScratchDir::~ScratchDir() {
  std::filesystem::current_path(old_cwd);
  std::error_code ec;
  std::filesystem::permissions(path, std::filesystem::perms::all, ec);
  std::filesystem::remove_all(path, ec);
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

int RunAsUnprivileged(const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    const uid_t kNobody = 65534;
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(120);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

namespace {
// The folder of program copies, removed when the test process ends.
struct ProgramCopies {
  std::string dir;
  ~ProgramCopies() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};
}  // namespace

std::string ProgramCopyForUnprivileged(const std::string& program) {
  static ProgramCopies copies;
  if (copies.dir.empty()) {
    char tmpl[] = "/tmp/wandrick-programs-XXXXXX";
    copies.dir = ::mkdtemp(tmpl);
    ::chmod(copies.dir.c_str(), 0755);
  }
  std::string copy = copies.dir + "/" + std::filesystem::path(program).filename().string();
  if (!std::filesystem::exists(copy)) {
    std::filesystem::copy_file(program, copy);
    ::chmod(copy.c_str(), 0755);
  }
  return copy;
}
