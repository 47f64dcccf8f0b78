// The console's readers fed any key stream in any bursts: typed lines, single keys
// and numbers, in any window. A typed line holds at most 126 characters, none of
// them a control character, each one typed on this line or an earlier one; a single
// key is a character or a zero followed by a known scan code; the cursor never
// leaves the window; only glyphs and the renderer's sequences reach the terminal;
// and the end of the input ends the program as a break does, terminal restored.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "console/console_services.h"
#include "console/files/file_services.h"
#include "console/keys/key_decoder.h"
#include "console/run_time_error.h"
#include "tests/hardening/renderer_output.h"
#include "tests/support/scripted_io.h"

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void RequireCursorInside() {
  const ScreenModel& m = ConsoleScreen();
  Require(m.col >= 1 && m.col <= m.cols && m.row >= 1 && m.row <= m.rows, "cursor outside the window");
}

// Every character a typed line can hold: the decoded keys of the whole stream.
std::set<std::uint8_t> TypedCharacters(const std::vector<std::string>& bursts) {
  KeyDecoder d;
  std::vector<KeyEvent> keys;
  for (const std::string& b : bursts) {
    DecodeKeyBytes(d, reinterpret_cast<const unsigned char*>(b.data()), b.size(), keys);
    DecoderTimeOut(d, keys);
  }
  std::set<std::uint8_t> chars;
  for (const KeyEvent& k : keys)
    if (k.ch) chars.insert(k.ch);
  return chars;
}

void CheckLine(const std::string& line, const std::set<std::uint8_t>& typed) {
  Require(line.size() <= 126, "a line longer than 126 characters");
  for (unsigned char ch : line) {
    Require(ch >= 32, "a control character in a typed line");
    Require(typed.count(ch) == 1, "a character in a line that was never typed");
  }
}

void CheckKeystroke(int key) {
  Require(key >= 0 && key <= 255, "a key value outside a byte");
  if (key != 0) return;
  int scan = ReadKeystroke();
  Require(IsKnownKeyEvent(KeyEvent{0, static_cast<std::uint8_t>(scan)}), "a zero followed by an unknown scan code");
}

// Reads with the readers the plan picks until the input runs out and ends the program.
void ReadEverything(const std::string& plan, const std::set<std::uint8_t>& typed) {
  for (size_t step = 0;; ++step) {
    unsigned char pick = plan.empty() ? 0 : static_cast<unsigned char>(plan[step % plan.size()]);
    if (pick % 4 == 0) {
      CheckKeystroke(ReadKeystroke());
    } else if (pick % 4 == 1) {
      std::int32_t value = 0;
      ReadTypedNumber(value);
    } else {
      CheckLine(ReadTypedLine(), typed);
    }
    RequireCursorInside();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  ScriptedIo io;
  io.cols = fdp.ConsumeIntegralInRange(1, 100);
  io.rows = fdp.ConsumeIntegralInRange(1, 30);
  io.start_col = fdp.ConsumeIntegralInRange(1, io.cols);
  io.start_row = fdp.ConsumeIntegralInRange(1, io.rows);
  std::string plan = fdp.ConsumeRandomLengthString(8);
  std::vector<std::string> bursts;
  while (fdp.remaining_bytes() > 0) {
    std::string burst = fdp.ConsumeRandomLengthString(64);
    if (!burst.empty()) bursts.push_back(burst);
  }
  for (const std::string& b : bursts) io.Type(b);
  StartConsole(io);

  int status = RunUntilEnd([&] { ReadEverything(plan, TypedCharacters(bursts)); });
  Require(status == kWaitingForInput || status == 255, "the program did not wait at the end of the keys or break");
  Require(io.restored, "the terminal was not restored");
  RequireCursorInside();
  std::string problem = ForeignOutput(io.output, {io.cols, io.rows, false});
  if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
  Require(problem.empty(), "foreign bytes sent to the terminal");
  return 0;
}
