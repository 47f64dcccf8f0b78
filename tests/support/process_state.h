// What a child process is doing, as /proc shows it: whether it sleeps waiting for a
// key, how many reads it has made, and which children it has.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

// True when the process sleeps in a read of its standard input or in a poll that has
// no time-out: it has done all a key led to and waits for the next one. A read that
// does not block, a poll with a time-out (a lone Esc, the answer to a question) and a
// pause do not count.
bool SleepsInKeyRead(pid_t pid);

// The same for the process or one of its direct children (a program under a shell).
bool WaitsForKey(pid_t pid);

// The read system calls the process has made so far ("syscr" of /proc/PID/io), -1
// when they cannot be read. A key it took shows here, even where the screen the key
// leads to is the one already shown.
long ReadCalls(pid_t pid);

// The time-out in milliseconds of a poll the process is about to make (a traced
// child stopped at the call), or -1 for a poll without one and for any other call.
int PollTimeoutMs(pid_t pid, const SyscallEntry& call);

// Runs a traced child on to the start of a timed wait of half a second or more (the
// refused jump's one-second wait), where it stops: what is sent meanwhile lands during
// the wait, however slowly the machine runs. False when the child ended first.
bool RunToTimedWait(ChildProcess& child);

// True for a system call that may change what a file or a directory holds (a write, a
// creation, a rename, a removal, a truncation, a change of mode or owner): the points
// where a process killed could leave the files in another state.
bool MayChangeFiles(const SyscallEntry& call);

// The path the process's descriptor `fd` stands for, as /proc shows it; "" when it
// cannot be read.
std::string DescriptorPath(pid_t pid, std::uint64_t fd);

// True for a read or a write, in any of the forms a C library may use for it (glibc's
// stdio calls read and write, musl's readv and writev); of descriptor `fd`.
bool Reads(const SyscallEntry& call);
bool Writes(const SyscallEntry& call);
bool ReadsFrom(const SyscallEntry& call, int fd);
bool WritesTo(const SyscallEntry& call, int fd);

// True for a lock asked of fcntl without waiting, an open file description lock or a
// classic one (the form a system without the first takes).
bool AsksForLockWithoutWaiting(const SyscallEntry& call);
// True for a process that sleeps in fcntl: a lock it waits for.
bool WaitsForALock(pid_t pid);
// True for a process that sleeps in an opening: a FIFO's, which waits for its other end.
bool SleepsInOpen(pid_t pid);

// The direct children of the process.
std::vector<pid_t> ChildrenOf(pid_t pid);
