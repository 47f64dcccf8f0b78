// The file write watch, on inotify.

#include "tests/support/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <stdexcept>

// Holds a non-blocking inotify descriptor on one file: Written() drains the events queued since
// construction, and once it has answered true it keeps doing so.
FileWriteWatch::FileWriteWatch(const std::string& path) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0 || ::inotify_add_watch(fd_, path.c_str(), IN_MODIFY) < 0)
    throw std::runtime_error("cannot watch " + path);
}

FileWriteWatch::~FileWriteWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileWriteWatch::Written() {
  // Aligned because the kernel fills it with inotify_event records.
  alignas(inotify_event) char events[4096];
  while (::read(fd_, events, sizeof events) > 0) written_ = true;
  return written_;
}
