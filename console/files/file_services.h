// The file services: the presence check, the opening of a file that may be hostile,
// text files, files replaced whole. A failed guarded
// operation ends the program with the run-time error report at the caller's place; an
// unguarded one gives the error to its caller.
#pragma once

#include "console/files/file_opening.h"
#include "console/files/file_replacement.h"
#include "console/files/text_files.h"
#include "console/text.h"

// True when the path names an existing entry that is not a directory. Never fails.
bool FilePresent(const std::string& path);
