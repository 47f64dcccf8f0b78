// Record editing: the two prompts and the write-back in place.

#include "editor/record_editing.h"

#include "console/colour_writer.h"
#include "console/console_services.h"
#include "editor/trivia_file.h"

void UpperCaseText(Text& text) {
  for (char& ch : text)
    ch = static_cast<char>(UpperCaseAscii(static_cast<unsigned char>(ch)));
}

void EditRecord(TriviaRecord& record, std::int16_t number, RecordFile& file) {
  WriteColourLine("");
  WriteColour("`2Enter new Question:");
  Text question = ReadTypedLine();  // echoed in the green the prompt left in force
  if (question.empty()) return;     // nothing changed, nothing written

  WriteColour("`2Enter The Answer:");
  const Text answer = ReadTypedLine();
  if (!ApplyEdit(record, question, answer)) return;  // every byte as it was: nothing to write
  WriteTriviaRecord(file, number, record);  // the whole record, then fsync: on the disk before the redraw
}
