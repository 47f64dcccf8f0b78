// The two calls of the terminal's POSIX side that not every system has in their newer
// form: each takes it where CMake found it, and the plain POSIX one elsewhere.
#pragma once

#include <time.h>

// A pipe whose two ends close on exec and never wait. False, with errno, on failure.
bool OpenNonBlockingPipe(int fds[2]);

// A clock that only goes forward, read as cheaply as the system can: without a system
// call where it has CLOCK_MONOTONIC_COARSE, as CLOCK_MONOTONIC elsewhere.
extern const clockid_t kCoarseMonotonicClock;
