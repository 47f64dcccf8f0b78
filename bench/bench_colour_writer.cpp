// The colour-code writer's cost in instructions, counted by callgrind: a 255-character
// text holding 40 colour codes, against writing the same shown bytes with no codes.
//
// Run plainly, the driver runs itself twice under callgrind, once for each side, and
// prints the row. With "--write codes|plain N" it is the measured program: N calls,
// and callgrind counts only inside them. "--check" only makes sure both sides put the
// same characters on the screen (a sanitizer build, which valgrind cannot run, does
// that much); every run does it first.

#include <unistd.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/report.h"
#include "console/console_services.h"
#include "console/files/file_services.h"
#include "console/run_time_error.h"
#include "console/terminal/console_io.h"
#include "editor/colour_codes.h"
#include "tests/support/scripted_io.h"

namespace {

constexpr int kCodes = 40;
constexpr int kTextLength = 255;

// Words with a colour code before each piece: 40 codes, 175 shown characters.
std::string CodedText() {
  const std::string words = "The quick brown fox jumps over the lazy dog while the trivia editor waits. ";
  const std::string codes = "1234567890!@#$%";
  const int shown = kTextLength - 2 * kCodes;
  std::string text;
  int taken = 0;
  for (int i = 0; i < kCodes; ++i) {
    int piece = shown / kCodes + (i < shown % kCodes ? 1 : 0);
    text += '`';
    text += codes[static_cast<size_t>(i) % codes.size()];
    for (int k = 0; k < piece; ++k, ++taken) text += words[static_cast<size_t>(taken) % words.size()];
  }
  return text;
}

// The shown bytes: the text without its codes.
std::string ShownText(const std::string& coded) {
  std::string shown;
  for (size_t i = 0; i < coded.size(); ++i) {
    if (coded[i] == '`') ++i;
    else shown += coded[i];
  }
  return shown;
}

int WriteCalls(bool with_codes, int calls) {
  static ScriptedIo io;
  io.keep_output = false;
  SetUpConsoleWith(io, {"wdkedit", &kEditorColourCodes});
  const std::string coded = CodedText();
  const std::string shown = ShownText(coded);
  if (coded.size() != kTextLength) Fail("the coded text is not 255 characters");
  for (int i = 0; i <= calls; ++i) {
    PlaceCursor(1, 1);     // every call writes the same cells, with no scroll
    bool counted = i > 0;  // the first call warms the allocator up
    if (counted) CALLGRIND_TOGGLE_COLLECT;
    if (with_codes) WriteColour(coded);
    else WriteText(shown);
    if (counted) CALLGRIND_TOGGLE_COLLECT;
  }
  return 0;
}

// The characters each side leaves on the screen: the shown text for both, or the two
// sides measure different work.
void CheckBothSidesShowTheSame() {
  const std::string coded = CodedText();
  const std::string shown = ShownText(coded);
  for (int side = 0; side < 2; ++side) {
    ScriptedIo io;
    SetUpConsoleWith(io, {"wdkedit", &kEditorColourCodes});
    ClearWindow();
    PlaceCursor(1, 1);
    if (side == 0) WriteColour(coded);
    else WriteText(shown);
    const ScreenModel& screen = ConsoleScreen();
    std::string on_screen;
    for (size_t i = 0; i < shown.size(); ++i)
      on_screen +=
          static_cast<char>(ModelCell(screen, static_cast<int>(i % 80) + 1, static_cast<int>(i / 80) + 1).byte);
    if (on_screen != shown) Fail(std::string(side == 0 ? "the coded" : "the plain") + " text shows other characters");
  }
}

// Runs this program under callgrind for one side; the instructions counted per call.
double InstructionsPerCall(const char* side, int calls) {
  std::string count = std::to_string(calls);
  char self[4096] = {};
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) Fail("cannot find this program");
  std::string log;
  int status = RunInChild(
      {},
      [&] {
        ::execlp("valgrind", "valgrind", "--tool=callgrind", "--collect-atstart=no", "--callgrind-out-file=/dev/null",
                 self, "--write", side, count.c_str(), nullptr);
        std::fprintf(stderr, "cannot run valgrind\n");
        return 127;
      },
      &log);
  size_t at = log.find("Collected :");
  if (status != 0 || at == std::string::npos) Fail("callgrind run failed:\n" + log);
  return std::stod(log.substr(at + std::strlen("Collected :"))) / calls;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write") == 0)
    return WriteCalls(std::strcmp(argv[2], "codes") == 0, std::stoi(argv[3]));
  CheckBothSidesShowTheSame();
  if (argc == 2 && std::strcmp(argv[1], "--check") == 0) return 0;
  const int calls = SmokeRun(argc, argv) ? 3 : 1000;
  double coded = InstructionsPerCall("codes", calls);
  double plain = InstructionsPerCall("plain", calls);
  double ratio = coded / plain;
  PrintRow({"colour writer, 255-character text with 40 codes (instructions per call, callgrind)", Fixed(coded, 0),
            Fixed(plain, 0) + " (the 175 shown bytes, no codes)", RatioText(ratio), "<= 2 x", ratio <= 2});
  return 0;
}
