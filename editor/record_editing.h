// The browser's E command: a new question and answer for the record shown.
#pragma once

#include <cstdint>

#include "editor/trivia_record.h"
#include "store/record_store.h"

// Asks for the new question and then the answer; an empty question changes nothing.
// Otherwise the record at `number` as it stands on the disk now (not the copy read
// for the screen) is edited by the rule of an edit (trivia_record.h) and, unless that
// leaves every byte as it was, written in place all or nothing before this returns;
// `record` becomes the record as stored.
void EditRecord(TriviaRecord& record, std::int16_t number, RecordStore& store);
