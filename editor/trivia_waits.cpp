// Waits for another program's hold on trivia.dat.

#include "editor/trivia_waits.h"

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iterator>

#include "console/console_services.h"
#include "editor/trivia_file.h"

namespace {

// In nanoseconds, so 20 ms between attempts; it goes straight into tv_nsec, which must stay below
// 1,000,000,000.
constexpr long kLookEveryNs = 20'000'000;
constexpr auto kUntoldFor = std::chrono::milliseconds(kUntoldWaitMs);
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

// Written by the signal handler and read by the wait loop, hence volatile sig_atomic_t, a type a
// handler may store to.
volatile sig_atomic_t wait_ended = 0;

void EndWait(int) { wait_ended = 1; }

std::string WhatHoldsIt(TriviaWait why) {
  return why == TriviaWait::kChange ? "another wdkedit is changing " + TriviaFileName()
                                    : "an import is writing to " + TriviaFileName();
}

// Without a console: the ending signals only end the wait, and are let in meanwhile.
int WaitOnStandardError(const std::function<int()>& attempt, TriviaWait why) {
  using Clock = std::chrono::steady_clock;
  constexpr size_t kSignals = std::size(kEndingSignals);
  struct sigaction end_wait = {}, before[kSignals];
  end_wait.sa_handler = EndWait;
  sigemptyset(&end_wait.sa_mask);
  sigset_t ending, mask_before;
  sigemptyset(&ending);
  // The flag outlives a wait, so one left set by an earlier wait would cancel this one at its
  // first look.
  wait_ended = 0;
  for (size_t i = 0; i < kSignals; ++i) {
    sigaction(kEndingSignals[i], &end_wait, &before[i]);
    sigaddset(&ending, kEndingSignals[i]);
  }
  // Unblocked only once EndWait is in place: a signal already pending is delivered here, and under
  // its default action it would kill the process instead of ending the wait.
  sigprocmask(SIG_UNBLOCK, &ending, &mask_before);
  const Clock::time_point start = Clock::now();
  bool told = false;
  int err = EWOULDBLOCK;
  while (err == EWOULDBLOCK) {
    const struct timespec pause = {0, kLookEveryNs};
    nanosleep(&pause, nullptr);
    // Looked at before the next attempt, so that a wait given up during the pause does not go on
    // to take the hold. A caught signal also cuts the pause short.
    if (wait_ended) {
      err = ECANCELED;
      break;
    }
    err = attempt();
    // A hold released before kUntoldFor has passed goes by without a message; after that, one line
    // is printed for the whole wait.
    if (err == EWOULDBLOCK && !told && Clock::now() - start >= kUntoldFor) {
      std::fprintf(stderr, "wdkedit: waiting: %s (Ctrl-C gives up)\n", WhatHoldsIt(why).c_str());
      told = true;
    }
  }
  // The mask goes back before the handlers: a signal the caller had blocked then stays pending
  // rather than meeting the caller's own action between the two steps.
  sigprocmask(SIG_SETMASK, &mask_before, nullptr);
  for (size_t i = 0; i < kSignals; ++i) sigaction(kEndingSignals[i], &before[i], nullptr);
  if (err == ECANCELED)
    std::fprintf(stderr, "wdkedit: gave up waiting for %s; nothing written\n", TriviaFileName().c_str());
  return err;
}

int TryWhileHeld(const std::function<int()>& attempt, TriviaWait why) {
  int err = attempt();
  if (err != EWOULDBLOCK) return err;
  if (!ConsoleIsUp()) return WaitOnStandardError(attempt, why);
  const std::string note = "`7Waiting: " + WhatHoldsIt(why) + "... (Ctrl-\\ gives up)";
  // The result of the latest attempt is kept in err, and anything but EWOULDBLOCK ends the wait, a
  // real failure as well as 0.
  WaitWithNote([&] { return (err = attempt()) != EWOULDBLOCK; }, note);
  return err;
}

// A file system that keeps no locks (some network and shared folders) lets every lock
// pass: the program works on, and says once, after its end (below the editor's last
// screen), that nobody was kept out.
void SayIfLocksWentUnkept() {
  if (LocksWentUnkept())
    SayAfterTheEnd("wdkedit: " + TriviaFileName() +
                   ": the file system here keeps no locks, so other editors and "
                   "imports were not kept out while this one worked on the file; run one at a time here");
}

}  // namespace

std::string ForeignLockWords() {
  return TriviaFileName() +
         ": another program holds a read lock on the bytes wdkedit locks, which no wdkedit takes (a program that "
         "can only read the file, another account's perhaps); nothing written: end that program, then try again";
}

// The check for unkept locks comes after the attempts, whatever their result, and leaves that
// result unchanged.
int WaitWhileHeld(const std::function<int()>& attempt, TriviaWait why) {
  const int err = TryWhileHeld(attempt, why);
  SayIfLocksWentUnkept();
  return err;
}
