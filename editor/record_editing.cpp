// Record editing: the two prompts and the write-back in place.

#include "editor/record_editing.h"

#include "console/colour_writer.h"
#include "console/console_services.h"
#include "editor/trivia_change.h"
#include "editor/trivia_file.h"

void EditRecord(TriviaRecord& record, std::int16_t number, RecordStore& store) {
  WriteColourLine("");
  WriteColour("`2Enter new Question:");
  std::string question = ReadTypedLine();  // echoed in the green the prompt left in force
  if (question.empty()) return;            // nothing changed, nothing written

  WriteColour("`2Enter The Answer:");
  const std::string answer = ReadTypedLine();
  // The record as it stands on the disk now gets the new texts, all or nothing, and is
  // on the disk before the redraw.
  record = EditTriviaRecord(store, number, question, answer);
}
