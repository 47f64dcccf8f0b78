// Waits for another program's hold on trivia.dat: never silent, always to be ended.
#pragma once

#include <functional>
#include <string>

// What a wait is for.
enum class TriviaWait {
  kChange,        // another program's change of records (an edit, an import's writes, a put-back)
  kImportWrites,  // an import that holds the file alone for its writes
};

// Tries `attempt` (0, EWOULDBLOCK while another program holds what it needs, or another
// errno) until it gives something else, and gives that. A wait longer than a moment
// says so: on the window's last row while the console is up, else one line on standard
// error. With the console up Ctrl-\, Ctrl-C or SIGTERM end the program as a break does;
// without it SIGINT, SIGTERM, SIGQUIT and SIGHUP end the wait with ECANCELED (nothing
// is then done), once the wait has said so on standard error. Where the file system
// keeps no locks, so that the attempt passed unkept, that is said after the end.
int WaitWhileHeld(const std::function<int()>& attempt, TriviaWait why);

// What is said when only a lock no wdkedit takes keeps a change out (kForeignLock): the
// change is refused at once, as no wait would end. Without "wdkedit: ".
std::string ForeignLockWords();
