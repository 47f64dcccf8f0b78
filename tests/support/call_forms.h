// The forms one job takes among the system calls of this machine, as the C library may
// make them: a 32-bit machine has fcntl64 beside fcntl and its *64 lock commands, the
// time64 forms of ppoll and the sleeps, ftruncate64. The tests that watch or filter a
// call ask here, so that they see it on every machine.
#pragma once

#include <cstdint>
#include <span>

// fcntl, and fcntl64 where the machine has it.
std::span<const std::uint32_t> FcntlCalls();
bool IsFcntl(std::uint64_t number);

// Every lock command of fcntl, in the kernel's numbers: the classic ones, their *64
// forms (32-bit machines) and the open file description ones.
std::span<const std::uint32_t> LockCommands();
// A lock asked for without waiting: F_SETLK, F_SETLK64, F_OFD_SETLK.
bool IsLockWithoutWait(std::uint64_t command);

// ppoll and ppoll_time64; the second takes a time-out of two 64-bit words, the first
// of two of the machine's longs.
bool IsPpoll(std::uint64_t number);
bool TakesTime64(std::uint64_t number);

// A pause: nanosleep, clock_nanosleep, clock_nanosleep_time64.
bool IsSleep(std::uint64_t number);

// ftruncate and ftruncate64 (whose length takes two words on a 32-bit machine).
bool IsFtruncate(std::uint64_t number);

// The 64-bit argument that starts at `index` (a file offset, a length): one register on
// a 64-bit machine, two on a 32-bit one (on ARM and MIPS the pair starts at an even
// register).
std::int64_t WideArgument(const std::uint64_t* args, int index);
