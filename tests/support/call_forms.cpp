// The forms of the calls, in the kernel's own numbers: <asm/fcntl.h> gives the lock
// commands as the kernel takes them, where the C library's <fcntl.h> gives only the
// ones of its own offset size (F_SETLK is F_SETLK64 in a 32-bit build with 64-bit
// offsets). The two headers cannot meet, so this file reads only the kernel's.

#include "tests/support/call_forms.h"

#include <asm/fcntl.h>
#include <sys/syscall.h>

#include <algorithm>

namespace {

// Fixed tables: nothing is allocated, so a child may ask between fork and exec.
bool In(std::span<const std::uint32_t> numbers, std::uint64_t number) {
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

constexpr std::uint32_t kFcntlCalls[] = {
    SYS_fcntl,
#ifdef SYS_fcntl64
    SYS_fcntl64,
#endif
};

constexpr std::uint32_t kLockCommands[] = {
    F_GETLK,     F_SETLK,     F_SETLKW,
#ifdef F_GETLK64
    F_GETLK64,   F_SETLK64,   F_SETLKW64,
#endif
    F_OFD_GETLK, F_OFD_SETLK, F_OFD_SETLKW,
};

constexpr std::uint32_t kLocksWithoutWait[] = {
    F_SETLK,
#ifdef F_SETLK64
    F_SETLK64,
#endif
    F_OFD_SETLK,
};

}  // namespace

std::span<const std::uint32_t> FcntlCalls() { return kFcntlCalls; }
bool IsFcntl(std::uint64_t number) { return In(kFcntlCalls, number); }
std::span<const std::uint32_t> LockCommands() { return kLockCommands; }
bool IsLockWithoutWait(std::uint64_t command) { return In(kLocksWithoutWait, command); }

bool IsPpoll(std::uint64_t number) { return number == SYS_ppoll || TakesTime64(number); }

bool TakesTime64(std::uint64_t number) {
#ifdef SYS_ppoll_time64
  return number == SYS_ppoll_time64;
#else
  (void)number;
  return false;
#endif
}

bool IsSleep(std::uint64_t number) {
  return number == SYS_nanosleep || number == SYS_clock_nanosleep
#ifdef SYS_clock_nanosleep_time64
         || number == SYS_clock_nanosleep_time64
#endif
      ;
}

bool IsFtruncate(std::uint64_t number) {
  return number == SYS_ftruncate
#ifdef SYS_ftruncate64
         || number == SYS_ftruncate64
#endif
      ;
}

std::int64_t WideArgument(const std::uint64_t* args, int index) {
  if constexpr (sizeof(void*) == 8) {
    return static_cast<std::int64_t>(args[index]);
  } else {
#if !defined(__i386__)
    index += index & 1;
#endif
    const bool low_first = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    const std::uint64_t low = args[index + (low_first ? 0 : 1)] & 0xFFFFFFFFu;
    const std::uint64_t high = args[index + (low_first ? 1 : 0)] & 0xFFFFFFFFu;
    return static_cast<std::int64_t>(high << 32 | low);
  }
}
