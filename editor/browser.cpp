// The record browser: passes over "trivia.dat", one record per screen, one key per command.

#include "editor/browser.h"

#include <algorithm>
#include <string>

#include "console/colour_writer.h"
#include "editor/editor.h"
#include "editor/record_editing.h"
#include "editor/trivia_record.h"

std::int16_t LastRecordNumber(std::int64_t count) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(count, 0, kBrowsableRecords) - 1);
}

namespace {

constexpr int kEnter = 13;
constexpr int kEsc = 27;

Text Decimal(std::int32_t n) { return std::to_string(n); }

void DrawRecord(const TriviaRecord& record, std::int16_t current, std::int16_t last) {
  ClearWindow();
  PlaceCursor(12, 1);
  WriteColourLine("`0-=-=-=-=-`2The Wandrick Trivia Editor`0-=-=-=-=-=-=- ");
  WriteColourLine("");
  PlaceCursor(1, 3);
  WriteColour("`2Question Number [`#" + Decimal(current) + "`2] of");
  WriteColour("`2[`#" + Decimal(last) + "`2]");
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
    switch (key) {
      case kEnter: case kEsc:
      case 'E': case 'F': case 'J': case 'L': case 'N': case 'P': case 'Q': case 'S':
        return key;
      default:
        break;
    }
  }
}

// J: a number from 0 to the last record becomes the current record; others are refused
// for a second. Text that is no number (or needs more than 32 bits) changes nothing.
void JumpPrompt(std::int16_t last, std::int16_t& current) {
  WriteColourLine("");
  WriteColour("`2Enter Account Number To jump to(`00 - " + Decimal(last) + "`2) :");
  std::int32_t number = 0;
  if (!ReadTypedNumber(number)) return;
  if (number > last) {
    WriteColour("`@Number too high ");
    WaitMilliseconds(1000);
  } else if (number < 0) {
    WriteColour("`@Number too low ");
    WaitMilliseconds(1000);
  } else {
    current = static_cast<std::int16_t>(number);
  }
}

// S: the first record from 0 to the last whose question is exactly "Nada". The file
// is read in sequential blocks of a fixed size, with the outcome of positioning and
// reading each record in turn: the records a short block did bring are searched
// first, and the first missing one is the failed read.
bool FindEmptySlot(RecordFile& file, std::int16_t last, std::int16_t& found) {
  TriviaRecord block[kSearchBlockRecords];
  const std::int32_t count = std::int32_t{last} + 1;
  SeekRecord(file, 0);
  for (std::int32_t start = 0; start < count; start += kSearchBlockRecords) {
    const std::int64_t wanted = std::min<std::int32_t>(kSearchBlockRecords, count - start);
    const std::int64_t got = ReadRecordBlock(file, block, wanted);
    for (std::int64_t i = 0; i < got; ++i) {
      if (IsEmptySlot(block[i])) {
        found = static_cast<std::int16_t>(start + i);
        return true;
      }
    }
    if (got < wanted) RunTimeError(kErrorShortRead);
  }
  return false;
}

enum class PassEnd { kNextPass, kLeave };

PassEnd RunPass() {
  RecordFile file;
  OpenRecordFile(file, kTriviaFileName, kTriviaRecordSize);
  const std::int16_t last = LastRecordNumber(RecordCount(file));
  PassEnd end = PassEnd::kNextPass;
  TriviaRecord record;
  std::int16_t current = 0;
  bool in_pass = last >= 0;
  while (in_pass) {
    SeekRecord(file, current);
    ReadRecord(file, &record);
    DrawRecord(record, current, last);
    switch (ReadCommandKey()) {
      case kEsc:
        end = PassEnd::kLeave;
        in_pass = false;
        break;
      case 'F':
        current = 0;
        break;
      case 'L':
        current = last;
        break;
      case 'P':
        if (current > 0) --current;
        break;
      case 'N':
      case kEnter:
        if (current < last) ++current;  // on the last record it stays: never past the end
        break;
      case 'J':
        JumpPrompt(last, current);
        break;
      case 'S':
        if (!FindEmptySlot(file, last, current)) {
          WriteColourLine("");
          WriteColourLine("`#No Empty Slots found!`2");
          PressReturnPause();
          in_pass = false;
        }
        break;
      case 'E':
        EditRecord(record, current, file);
        break;
      case 'Q':
        if (current < last)
          ++current;
        else
          in_pass = false;
        break;
    }
  }
  CloseRecordFile(file);
  return end;
}

}  // namespace

void BrowseTrivia() {
  for (int pass = 1; pass <= kBrowserPasses; ++pass)
    if (RunPass() == PassEnd::kLeave) return;
}
