// pipe2 and CLOCK_MONOTONIC_COARSE, or their plain POSIX forms.

#include "console/terminal/system_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "console/platform_config.h"

bool OpenNonBlockingPipe(int fds[2]) {
#if WANDRICK_HAVE_PIPE2
  return ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0;
#else
  // The flags come after the pipe: in a single-threaded program no exec can come
  // between, so nothing inherits the ends meanwhile.
  if (::pipe(fds) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    const int status = ::fcntl(fds[i], F_GETFL);
    if (status < 0 || ::fcntl(fds[i], F_SETFL, status | O_NONBLOCK) != 0 || ::fcntl(fds[i], F_SETFD, FD_CLOEXEC) != 0) {
      const int err = errno;
      ::close(fds[0]);
      ::close(fds[1]);
      errno = err;
      return false;
    }
  }
  return true;
#endif
}

#if WANDRICK_HAVE_CLOCK_MONOTONIC_COARSE
const clockid_t kCoarseMonotonicClock = CLOCK_MONOTONIC_COARSE;
#else
const clockid_t kCoarseMonotonicClock = CLOCK_MONOTONIC;
#endif
