// The browser's E command: a new question and answer for the record shown.
#pragma once

#include <cstdint>

#include "console/file_services.h"
#include "editor/trivia_record.h"

// Asks for the new question and then the answer; an empty question changes nothing.
// Otherwise the record is edited by the rule of an edit (trivia_record.h) and, unless
// that leaves every byte as it was, written whole at its number (one positioned
// write, then on the disk) before this returns.
void EditRecord(TriviaRecord& record, std::int16_t number, RecordFile& file);

// Letters "a" to "z" become capitals, in place; every other byte stays.
void UpperCaseText(Text& text);
