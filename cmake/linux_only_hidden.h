// Read before every source of the plain POSIX build (WANDRICK_PLAIN_POSIX): the calls,
// flags and names that glibc gives but macOS or FreeBSD lack are made unusable here, so
// that a use of one fails this build as it would fail there. The system's headers come
// first (a header read later would name them itself); a form the configure check hides
// behind a WANDRICK_HAVE_ switch is never compiled in this build, and so passes.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

// Flags and clocks of Linux alone.
#undef O_PATH
#undef O_TMPFILE
#undef O_DIRECT
#undef O_NOATIME
#undef O_LARGEFILE
#undef F_OFD_SETLK
#undef F_OFD_SETLKW
#undef F_OFD_GETLK
#undef F_SETPIPE_SZ
#undef F_GETPIPE_SZ
#undef CLOCK_MONOTONIC_COARSE
#undef CLOCK_REALTIME_COARSE
#undef CLOCK_BOOTTIME
#undef MSG_NOSIGNAL
#undef SOCK_CLOEXEC
#undef SOCK_NONBLOCK
#undef TEMP_FAILURE_RETRY
#pragma GCC poison O_PATH O_TMPFILE O_DIRECT O_NOATIME O_LARGEFILE F_OFD_SETLK F_OFD_SETLKW F_OFD_GETLK
#pragma GCC poison F_SETPIPE_SZ F_GETPIPE_SZ CLOCK_MONOTONIC_COARSE CLOCK_REALTIME_COARSE CLOCK_BOOTTIME
#pragma GCC poison MSG_NOSIGNAL SOCK_CLOEXEC SOCK_NONBLOCK TEMP_FAILURE_RETRY

// Calls that macOS has not (sigtimedwait, sigwaitinfo, pipe2, ppoll, posix_fallocate,
// clock_nanosleep...) or that only glibc gives.
#pragma GCC poison sigtimedwait sigwaitinfo sigisemptyset sigandset sigorset signalfd
#pragma GCC poison pipe2 dup3 accept4 ppoll epoll_create1 eventfd timerfd_create inotify_init1
#pragma GCC poison posix_fallocate fallocate posix_fadvise sync_file_range syncfs copy_file_range splice
#pragma GCC poison clock_nanosleep renameat2 statx getrandom memrchr strchrnul mempcpy rawmemchr
#pragma GCC poison program_invocation_name program_invocation_short_name get_current_dir_name euidaccess
#pragma GCC poison getresuid getresgid setresuid setresgid prctl getauxval gettid
