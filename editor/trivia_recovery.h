// Changes of trivia.dat cut short: the names of the undo file and of the ones kept
// aside, their put-back at a start, and the notes that tell the user what became of
// them.
#pragma once

#include <vector>

#include "console/files/file_services.h"
#include "store/record_store.h"

// The undo file of the data file in use lies beside it: the same stem with the
// extension "und" (in capitals when the data file's is), found whatever its case as
// the data file is, so that DOS and a listing show it as the data file's. An undo file
// that cannot be read whole is kept as "bad", one made for another file as "u01" to
// "u99" (the first one free).
UndoNames TriviaUndoNames();
// The undo file's name: the one there in any case, else the one a change makes.
std::string TriviaUndoFileName();

// Whether anything of the undo file's names is there: the undo file, a damaged one
// kept, or several names of one.
bool LeftoverThere(const UndoNames& names);

// The one road of every put-back of what a change cut short left, `store` open for
// writing: when something is there, the rollback, waiting for a change that is running
// (told, and to be given up: ECANCELED). 0 once `put_back` tells.
int PutBackTriviaLeftover(RecordStore& store, PutBack& put_back);

// At start: removes the temporaries a killed change left of its undo file, and puts
// back the records of a change that was cut short (an undo file is left). Nothing to
// put back when the data file is missing. `err` is 0 once `put_back` tells.
PutBack RecoverTriviaFile(int& err);

// What became of a change cut short, in a line for standard error; "" when there is
// nothing to tell (no undo file, or one that put nothing back).
std::string PutBackNote(const PutBack& put_back);

// Says the note of a put-back: on the screen's lines after the end, or on standard
// error. What keeps changes out, said once already this run (at the start, say, before
// an import's own put-back finds the same undo file in the way), is not said again.
void TellPutBack(const PutBack& put_back, bool after_the_end);
