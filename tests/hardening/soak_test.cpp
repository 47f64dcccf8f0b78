// A soak of the editor: 10,000 random key presses into the browser of a 500-record
// file, on a scripted terminal: a fixed amount of work, however long it takes. The
// typist looks at the screen before each key, as a person would, to know which prompt
// it is at; it keeps its own account of every edit it completed. Afterwards every
// record on disk must be exactly what that account says: unchanged, or the last
// question and answer typed for it.

#include <gtest/gtest.h>

#include <iostream>
#include <random>

#include "editor/editor.h"
#include "tests/editor/trivia_files.h"
#include "tests/hardening/renderer_output.h"
#include "tests/support/pc_glyphs.h"
#include "tests/support/screen_texts.h"
#include "tests/support/scripted_io.h"

namespace {

constexpr int kRecords = 500;
constexpr int kKeyPresses = 10000;

enum class Screen { kMenu, kRecord, kJump, kPause, kQuestion, kAnswer, kUnknown };

bool Starts(const std::string& row, const char* prompt) { return row.rfind(prompt, 0) == 0; }

// Where the program waits, from the row the cursor stands on.
Screen ScreenAtCursor() {
  std::string row = ModelRow(ConsoleScreen().row);
  if (Starts(row, kBrowserPrompt)) return Screen::kRecord;
  if (Starts(row, kMenuPrompt)) return Screen::kMenu;
  if (Starts(row, JumpPrompt(kRecords - 1).c_str())) return Screen::kJump;
  if (Starts(row, kPressReturn)) return Screen::kPause;
  if (Starts(row, kQuestionPrompt)) return Screen::kQuestion;
  if (Starts(row, kAnswerPrompt)) return Screen::kAnswer;
  return Screen::kUnknown;
}

struct Edit {
  int record = -1;
  std::string question;
};

// Types one key at each read. While a line is being typed it keeps the line as the
// user sees it: characters up to 126, Backspace takes one off, Esc clears it, keys
// without a character change nothing.
struct SoakTypist : ScriptedIo {
  std::mt19937 random{20240607};
  std::string expected;  // the file as the completed edits make it
  int keys_left = kKeyPresses;
  bool in_line = false;
  Screen line_screen = Screen::kUnknown;
  std::string line;
  int typed = 0;         // characters typed on this line, kept or not
  int line_target = -1;  // a long line to type, or -1 for one of random length
  Edit edit;
  int edits_stored = 0;
  int visits[7] = {};   // keys typed at each screen, Screen by Screen
  std::string problem;  // set when the typist finds itself somewhere it does not know
  std::string last_key;

  int Pick(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }

  int Read(unsigned char* buffer, int size, int timeout_ms) override {
    if (timeout_ms >= 0) return kReadTimedOut;  // a lone Esc, then a pause
    if (keys_left <= 0 || !problem.empty()) return ScriptRanOut();
    std::string key = NextKey();
    last_key = key;
    --keys_left;
    size_t n = std::min(key.size(), static_cast<size_t>(size));
    std::copy(key.begin(), key.begin() + static_cast<long>(n), buffer);
    return static_cast<int>(n);
  }

  // A new run of the program starts at its menu with nothing typed.
  void ProgramEnded() {
    in_line = false;
    line.clear();
    edit = Edit{};
  }

  std::string NextKey() {
    if (Pick(1000) == 0) return "\x1c";  // now and then the break key, anywhere
    if (in_line) return LineKey();
    Screen at = ScreenAtCursor();
    ++visits[static_cast<int>(at)];
    if (at == Screen::kRecord && LastRecordShownIn(ModelRow(3)) != kRecords - 1)
      problem = "the record screen does not show the last record number:\n" + ModelText();
    switch (at) {
      case Screen::kMenu:
        return MenuKey();
      case Screen::kRecord:
        return CommandKey();
      case Screen::kQuestion:
        edit = Edit{RecordShownIn(ModelRow(3)), ""};
        return StartLine(Screen::kQuestion);
      case Screen::kAnswer:
        return StartLine(Screen::kAnswer);
      case Screen::kJump:
        return StartLine(Screen::kJump);
      case Screen::kPause:
        return StartLine(Screen::kPause);
      case Screen::kUnknown:
        break;
    }
    problem = "the typist does not know this screen:\n" + ModelText();
    return "\x1c";
  }

  std::string MenuKey() {
    static const char* keys[] = {"a", "A", "\x1b[18~", "\x1b[1;5S", "x", "\r", "\x1bOP", "\x1b[B"};
    if (Pick(40) == 0) return "\x1b";  // leave the program; the soak starts it again
    return keys[Pick(8)];
  }

  // Commands, their scan-code twins, and keys that do nothing at the record screen.
  std::string CommandKey() {
    static const char* keys[] = {
        "n",          "N", "\r",      "p", "P", "\x1b[B",  "\x1b[20;3~", "f",      "F",      "\x1b[20;5~", "l",    "L",
        "q",          "Q", "\x1b[6~", "s", "S", "\x1b[3~", "\x1b[1;5D",  "j",      "J",      "\x1b[13;3~", "e",    "E",
        "\x1b[19;5~", "x", "z",       "7", " ", "\x1b[A",  "\x1b[C",     "\x1b[H", "\x1bOP", "\x1b[15~",   "\x1a",
    };
    if (Pick(60) == 0) return "\x1b";  // back to the menu
    return keys[Pick(sizeof keys / sizeof keys[0])];
  }

  std::string StartLine(Screen s) {
    in_line = true;
    line_screen = s;
    line.clear();
    typed = 0;
    line_target = Pick(10) == 0 ? 120 + Pick(30) : -1;  // now and then past the line's limit
    return LineKey();
  }

  // The next key of the line now typed, Enter once it is long enough.
  std::string LineKey() {
    int roll = Pick(100);
    bool wants_end = line_target >= 0 ? typed >= line_target : line_screen == Screen::kJump ? roll < 25 : roll < 4;
    if (wants_end) return EndLine();
    if (line_target >= 0) roll = 12 + Pick(88);  // a long line is typed straight through
    if (roll < 8) {
      if (!line.empty()) line.pop_back();
      static const char* backspaces[] = {"\x7f", "\x08", "\x13"};
      return backspaces[Pick(3)];
    }
    if (roll < 9) {
      line.clear();
      return Pick(2) ? "\x1b" : "\x01";  // Esc, Ctrl-A: the whole line goes
    }
    if (roll < 12) {
      static const char* ignored[] = {"\x1b[D", "\x1bOP", "\x1a", "\t", "\x1b[2~"};
      return ignored[Pick(5)];
    }
    std::uint8_t ch = TypedCharacter();
    ++typed;
    if (line.size() < 126) line += static_cast<char>(ch);
    return PcGlyph(ch);
  }

  // Mostly letters and digits, sometimes any byte from 32 up, as its glyph.
  std::uint8_t TypedCharacter() {
    if (line_screen == Screen::kJump && Pick(4) != 0) return static_cast<std::uint8_t>("0123456789-$+ "[Pick(14)]);
    static const char kCommon[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ?`%";
    if (Pick(5) != 0) return static_cast<std::uint8_t>(kCommon[Pick(sizeof kCommon - 1)]);
    return static_cast<std::uint8_t>(32 + Pick(224));
  }

  std::string EndLine() {
    in_line = false;
    if (line_screen == Screen::kJump && line.find_first_not_of(' ') == std::string::npos) {
      in_line = true;  // a blank line: the number is still awaited on the next one
      line.clear();
    } else if (line_screen == Screen::kQuestion) {
      edit.question = line;
    } else if (line_screen == Screen::kAnswer) {
      StoreEdit(line);
    }
    return "\r";
  }

  // What the completed edit leaves in the record: the question as typed, the answer in
  // capitals and cut to 100 characters, or the old answer when none was typed.
  void StoreEdit(std::string answer) {
    if (edit.record < 0 || edit.question.empty()) return;
    std::string record = RecordOf(expected, edit.record);
    record[0] = static_cast<char>(edit.question.size());
    record.replace(1, edit.question.size(), edit.question);
    if (!answer.empty()) {
      for (char& c : answer)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      answer.resize(std::min<size_t>(answer.size(), 100));
      record[kAnswerOffset] = static_cast<char>(answer.size());
      record.replace(kAnswerOffset + 1, answer.size(), answer);
    }
    expected.replace(static_cast<size_t>(edit.record) * kRecordBytes, kRecordBytes, record);
    ++edits_stored;
    edit = Edit{};
  }
};

// Questions of many lengths with a few colour codes, and a free slot every 37 records.
std::vector<QuestionAnswer> SoakRecords() {
  std::vector<QuestionAnswer> records;
  for (int n = 0; n < kRecords; ++n) {
    if (n % 37 == 11) {
      records.emplace_back("Nada", "");
      continue;
    }
    std::string q = "Question " + std::to_string(n) + (n % 3 ? " `0in green" : "") + std::string(n % 50, '.');
    records.emplace_back(q, "ANSWER " + std::to_string(n));
  }
  return records;
}

TEST(Soak, RandomKeysIntoTheBrowserLeaveOnlyTypedEdits) {
  ScratchDir dir;
  const std::string original = MakeTriviaBytes(SoakRecords());
  WriteFileBytes("trivia.dat", original);
  SoakTypist typist;
  typist.expected = original;

  int runs = 0;
  while (typist.keys_left > 0 && typist.problem.empty()) {
    typist.output.clear();
    typist.ProgramEnded();
    StartConsole(typist);
    int status = RunUntilEnd([] {
      CheckTriviaFile();
      EditorMainMenu();
    });
    ++runs;
    // Esc at the menu returns, the break key ends with 255, the soak's end leaves it waiting.
    ASSERT_TRUE(status == kReturned || status == kWaitingForInput || (status == 255 && typist.last_key == "\x1c"))
        << "the program ended with " << status << " after " << ::testing::PrintToString(typist.last_key) << "\n"
        << ModelText();
    ASSERT_EQ(ForeignOutput(typist.output, {80, 25, false}), "");
  }
  ASSERT_EQ(typist.problem, "");

  std::string after = ReadFileBytes("trivia.dat");
  ASSERT_EQ(after.size(), original.size());
  int changed = 0;
  for (int n = 0; n < kRecords; ++n) {
    EXPECT_EQ(RecordOf(after, n), RecordOf(typist.expected, n)) << "record " << n;
    changed += RecordOf(after, n) != RecordOf(original, n);
  }
  std::cout << "soak: " << kKeyPresses - typist.keys_left << " keys, " << runs << " program runs, "
            << typist.edits_stored << " edits stored, " << changed << " records changed; screens";
  for (int v : typist.visits) std::cout << " " << v;
  std::cout << "\n";
  EXPECT_GT(typist.edits_stored, 0) << "the soak never completed an edit";
  const char* names[] = {"menu", "record", "jump", "pause", "question", "answer"};
  for (int s = 0; s < 6; ++s) EXPECT_GT(typist.visits[s], 0) << "the soak never reached the " << names[s] << " screen";
}

}  // namespace
