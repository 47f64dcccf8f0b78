// The programs' prompts as the tests wait for them, and the editor's record number
// row ("Question Number [5] of[41]") written and read back.
#pragma once

#include <string>

// ---- Editor -------------------------------------------------------------------------

inline constexpr char kMenuPrompt[] = "Your Desire(Esc to Quit) :";
inline constexpr char kBrowserPrompt[] = "You wish to ? :";
inline constexpr char kQuestionPrompt[] = "Enter new Question:";
inline constexpr char kAnswerPrompt[] = "Enter The Answer:";
inline constexpr char kPressReturn[] = "-Press Return-";

inline std::string JumpPrompt(int last) {
  return "Enter Account Number To jump to(0 - " + std::to_string(last) + ") :";
}

inline std::string RecordNumberRow(int record, int last) {
  return "Question Number [" + std::to_string(record) + "] of[" + std::to_string(last) + "]";
}

// What the readers below give for a row that shows no record number.
inline constexpr int kNoRecordShown = -1000;

// The record number of a record number row.
inline int RecordShownIn(const std::string& row) {
  const std::string start = "Question Number [";
  if (row.rfind(start, 0) != 0 || row.size() == start.size()) return kNoRecordShown;
  return std::stoi(row.substr(start.size()));
}

// The last record number of a record number row.
inline int LastRecordShownIn(const std::string& row) {
  size_t at = row.find("] of[");
  if (row.rfind("Question Number [", 0) != 0 || at == std::string::npos || at + 5 == row.size()) return kNoRecordShown;
  return std::stoi(row.substr(at + 5));
}

// ---- Installer ----------------------------------------------------------------------

// Enough of each prompt to know it is drawn.
inline constexpr char kInstallerMenuPrompt[] = "Your Desire great One";
inline constexpr char kSloganPause[] = "<Simply The finest>";
inline constexpr char kModuleDirPrompt[] = "Here :";
inline constexpr char kHostDirPrompt[] = "Enter Vorn path";
inline constexpr char kConfirmPrompt[] = "correctly [Y]";
