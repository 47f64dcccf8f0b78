// The scripted terminal and small helpers for in-process tests.

#include "tests/support/scripted_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor/colour_codes.h"
#include "installer/colour_codes.h"

namespace {
// Set when a read found the script at its end; RunUntilEnd looks at it.
bool g_script_ran_out = false;
}  // namespace

// The caller sees an ordinary end of input and shuts down its usual way; the flag lets RunUntilEnd
// report that end as kWaitingForInput.
int ScriptRanOut() {
  g_script_ran_out = true;
  return kReadEnded;
}

int ScriptedIo::TakeAnswers(unsigned char* buffer, int size) {
  // A small buffer takes the front and leaves the rest: of the six bytes "\x1b[1;1R", a size of 4
  // gives four now and two on the next call.
  size_t n = std::min(answers.size(), static_cast<size_t>(size));
  std::memcpy(buffer, answers.data(), n);
  answers.erase(0, n);
  return static_cast<int>(n);
}

int ScriptedIo::Read(unsigned char* buffer, int size, int timeout_ms) {
  read_at.push_back(std::chrono::steady_clock::now());
  // Tested before the script, so a pending break wins over typed bytes, which stay queued.
  if (break_signal) return kReadInterrupted;
  if (chunks.empty()) {
    // With no bursts left, a timed read simply times out; only a read willing to wait forever ends
    // the script.
    if (timeout_ms >= 0) return kReadTimedOut;
    return hangs_up ? kReadEnded : ScriptRanOut();
  }
  // A timed read at the start of a burst times out once, and the next read delivers. After
  // Type("\x1b") and Type("a"), an untimed read gets Esc, a timed one times out, and the one after
  // gets "a". A read inside a burst never pauses.
  if (chunk_pos == 0 && timeout_ms >= 0 && !mid_pause) {
    mid_pause = true;  // the next burst comes after the wait runs out
    return kReadTimedOut;
  }
  mid_pause = false;
  std::string& chunk = chunks.front();
  // Stops at the end of the burst, so two bursts never arrive in one read.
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
    if (keep_output) output.append(bytes);
    return;
  }
  // The background is answered ahead of the cursor, and only when its question comes in the same
  // write as the cursor's.
  if (!background_answer.empty() && bytes.find("\x1b]11;?") != std::string_view::npos)
    answers += "\x1b]11;" + background_answer + "\x07";
  answers += "\x1b[" + std::to_string(start_row) + ";" + std::to_string(start_col) + "R";
}

void StartConsole(ScriptedIo& io, bool installer_codes) {
  if (installer_codes) SetUpConsoleWith(io, {"wdkins", &kInstallerColourCodes});
  else SetUpConsoleWith(io, {"wdkedit", &kEditorColourCodes});
}

namespace {
struct ProgramEnded {
  int status;
};
}  // namespace

// Throwing unwinds the program's stack, so its destructors run and the test process lives on.
void ScriptedIo::Exit(int status) { throw ProgramEnded{status}; }

int RunUntilEnd(const std::function<void()>& body) {
  g_script_ran_out = false;
  int status = kReturned;
  try {
    body();
  } catch (const ProgramEnded& e) {
    // Once the script has run out, the program's own exit status is dropped, whatever it was.
    status = g_script_ran_out ? kWaitingForInput : e.status;
  }
  g_script_ran_out = false;
  return status;
}

std::string ModelRow(int row) {
  const ScreenModel& m = ConsoleScreen();
  std::string s;
  for (int c = 1; c <= m.cols; ++c) {
    const ScreenCell& cell = ModelCell(m, c, row);
    s += cell.known ? static_cast<char>(cell.byte) : ' ';
  }
  // For an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is
  // erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The PC's text attribute: the foreground in bits 0-3, blinking in bit 7.
int ModelColour(int col, int row) { return ModelCell(ConsoleScreen(), col, row).attr & 0x0F; }

bool ModelBlink(int col, int row) { return (ModelCell(ConsoleScreen(), col, row).attr & 0x80) != 0; }

std::string ModelText() {
  std::string s;
  for (int r = 1; r <= ConsoleScreen().rows; ++r) s += ModelRow(r) + "\n";
  s.erase(s.find_last_not_of('\n') + 1);
  return s;
}

ScratchDir::ScratchDir() {
  // A writable array, since mkdtemp replaces the X's in place.
  char tmpl[] = "/tmp/wandrick-test-XXXXXX";
  path = ::mkdtemp(tmpl);
  ::chmod(path.c_str(), 0777);  // unprivileged helpers may need to work in it
  // The working directory belongs to the whole process, so the old one is saved before the switch
  // and put back by the destructor.
  old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(path);
}

ScratchDir::~ScratchDir() {
  std::filesystem::current_path(old_cwd);
  std::error_code ec;
  // A test may have taken permissions away, which would stop the removal. The error code keeps
  // both calls from throwing in a destructor.
  std::filesystem::permissions(path, std::filesystem::perms::all, ec);
  std::filesystem::remove_all(path, ec);
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}
