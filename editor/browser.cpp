// The record browser's terminal side: passes over "trivia.dat", one record per
// screen, one key per command, the jump prompt and the failed search's message.

#include "editor/browser.h"

#include <string>

#include "console/colour_writer.h"
#include "editor/browser_state.h"
#include "editor/editor.h"
#include "editor/record_editing.h"
#include "editor/trivia_file.h"

namespace {

void DrawRecord(const TriviaRecord& record, std::int16_t current, std::int16_t last) {
  ClearWindow();
  PlaceCursor(12, 1);
  WriteColourLine("`0-=-=-=-=-`2The Wandrick Trivia Editor`0-=-=-=-=-=-=- ");
  WriteColourLine("");
  PlaceCursor(1, 3);
  WriteColour("`2Question Number [`#" + std::to_string(current) + "`2] of");
  WriteColour("`2[`#" + std::to_string(last) + "`2]");
  WriteColourLine("");
  WriteColourLine("");
  WriteColourLine("");
  WriteColourLine("`2Trivia Question:");
  // The question is shown whole, also at 254 and 255 characters: the writer's text
  // is not limited to 255 characters here.
  WriteColourLine("`9" + QuestionText(record));
  WriteColourLine("");
  WriteColourLine("`2Trivia Answer:");
  WriteColourLine("`%" + AnswerText(record));
  WriteColourLine("");
  WriteColourLine(
      "`2Options`3:`2(`0E`2dit, `0N`2ext, `0P`2revious,`0 F`2irst, `0S`2kip, `0L`2ast, `0J`2ump, `0Esc `2to exit`2) "
      "`$:");
  WriteColour("`2You wish to ? `$:`3");
}

// Keys until a command arrives. A key without a character gives a zero, which is
// ignored, and then its scan code, which counts as a typed character: Down arrow (80)
// is P, Page Down (81) Q, Delete (83) S, Ctrl-Left (115) s, Ctrl-F8 (101) e.
int ReadCommandKey() {
  for (;;) {
    int key = UpperCaseAscii(ReadKeystroke());
    if (IsBrowserCommand(key)) return key;
  }
}

// J: the number accepted, or none. Numbers outside 0 to the last record are refused
// for a second; text that is no number (or needs more than 32 bits) changes nothing.
std::optional<std::int16_t> JumpPrompt(std::int16_t last) {
  WriteColourLine("");
  WriteColour("`2Enter Account Number To jump to(`00 - " + std::to_string(last) + "`2) :");
  std::int32_t number = 0;
  if (!ReadTypedNumber(number)) return std::nullopt;
  switch (CheckJumpNumber(number, last)) {
    case JumpVerdict::kTooHigh:
      WriteColour("`@Number too high ");
      WaitMilliseconds(1000);
      return std::nullopt;
    case JumpVerdict::kTooLow:
      WriteColour("`@Number too low ");
      WaitMilliseconds(1000);
      return std::nullopt;
    case JumpVerdict::kGoes:
      break;
  }
  return static_cast<std::int16_t>(number);
}

// S: the first free slot, or the message and the pause when there is none.
std::optional<std::int16_t> SearchPrompt(RecordFile& file, std::int16_t last) {
  std::int16_t found = 0;
  if (FindEmptySlot(file, last, found)) return found;
  WriteColourLine("");
  WriteColourLine("`#No Empty Slots found!`2");
  PressReturnPause();
  return std::nullopt;
}

// One pass: the file opened, its records counted, screens until the pass ends.
PassState RunPass() {
  RecordStore store;
  OpenTriviaFile(store);
  RecordFile& file = store.file();
  BrowserState state = StartPass(LastTriviaRecord(file));
  TriviaRecord record;
  while (state.pass == PassState::kGoesOn) {
    ReadTriviaRecord(file, state.current, record);
    DrawRecord(record, state.current, state.last);
    const int key = ReadCommandKey();
    CommandOutcome outcome;
    if (key == 'J') outcome.jump = JumpPrompt(state.last);
    if (key == 'S') outcome.slot = SearchPrompt(file, state.last);
    if (key == 'E') EditRecord(record, state.current, store);
    state = ApplyCommand(state, key, outcome);
  }
  CloseRecordFile(file);
  return state.pass;
}

}  // namespace

void BrowseTrivia() {
  for (int pass = 1; pass <= kBrowserPasses; ++pass)
    if (RunPass() == PassState::kLeave) return;
}
