// The process state readers, on /proc/PID/syscall, /proc/PID/io, the children list
// and a traced child's memory.

#include "tests/support/process_state.h"

#include "tests/support/call_forms.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <string>

// Tells what a child process is blocked on or about to do, from two sources. The functions that
// take only a pid parse /proc text anew on each call, so their answer is a snapshot that can be
// stale once it returns. Those that take a SyscallEntry classify it by number and arguments, and
// for ppoll the time-out is copied out of the child. Nothing is remembered between calls, and an
// unreadable /proc file gives false, -1, an empty string or an empty list.
bool SleepsInKeyRead(pid_t pid) {
  // "NR ARG0 ARG1 ARG2 ..." for a process that sleeps in a system call, "running" otherwise.
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  if (!(file >> number)) return false;
  unsigned long long arg[3] = {};
  // The number is decimal but the arguments are hexadecimal with a 0x prefix, so the base changes
  // only after the number is read.
  for (auto& a : arg) file >> std::hex >> a;
  if (!file) return false;
  if (number == SYS_read) return arg[0] == 0;
#ifdef SYS_poll
  // The time-out is a C int in a wider register: 0xffffffff and 0xffffffffffffffff both become -1
  // through the cast.
  if (number == SYS_poll) return static_cast<int>(arg[2]) == -1;
#endif
  if (IsPpoll(static_cast<std::uint64_t>(number))) return arg[2] == 0;  // no time-out given
  return false;
}

bool WaitsForKey(pid_t pid) {
  if (SleepsInKeyRead(pid)) return true;
  for (pid_t child : ChildrenOf(pid))
    if (SleepsInKeyRead(child)) return true;
  return false;
}

long ReadCalls(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long value = 0;
  // The file holds "name: value" pairs, so the colon is part of the name compared.
  while (file >> name >> value)
    if (name == "syscr:") return value;
  return -1;
}

namespace {

// A time-out of seconds and nanoseconds, each a Word, at `address` in the child.
template <typename Word>
int TimeOutMs(pid_t pid, std::uint64_t address) {
  Word timeout[2] = {};
  struct iovec here = {timeout, sizeof timeout};
  // The address belongs to the child and is only handed to the kernel, not dereferenced here.
  struct iovec there = {reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), sizeof timeout};
  // A partial copy counts as a failure, and its -1 looks the same to the caller as a poll without
  // a time-out.
  if (::process_vm_readv(pid, &here, 1, &there, 1, 0) != static_cast<ssize_t>(sizeof timeout)) return -1;
  // 1 s and 500000000 ns give 1000 + 500 = 1500; a rest below one millisecond is dropped.
  return static_cast<int>(timeout[0] * 1000 + timeout[1] / 1000000);
}

}  // namespace

int PollTimeoutMs(pid_t pid, const SyscallEntry& call) {
#ifdef SYS_poll
  if (call.number == SYS_poll) return static_cast<int>(call.args[2]);
#endif
  if (!IsPpoll(call.number) || call.args[2] == 0) return -1;
  // ppoll's time-out is in the child's memory: two of the machine's longs, or two
  // 64-bit words for ppoll_time64 (what a 32-bit C library calls first).
  return TakesTime64(call.number) ? TimeOutMs<std::int64_t>(pid, call.args[2]) : TimeOutMs<long>(pid, call.args[2]);
}

// Goes by the number alone: an openat that only reads, or a write to a pipe, matches too.
bool MayChangeFiles(const SyscallEntry& call) {
  static const long kChanging[] = {
      SYS_write,      SYS_pwrite64,    SYS_writev,   SYS_pwritev,   SYS_pwritev2,        SYS_openat,    SYS_renameat2,
      SYS_unlinkat,   SYS_mkdirat,     SYS_linkat,   SYS_symlinkat, SYS_truncate,        SYS_ftruncate, SYS_fallocate,
      SYS_fchmod,     SYS_fchmodat,    SYS_fchown,   SYS_fchownat,  SYS_copy_file_range, SYS_sendfile,
#ifdef SYS_renameat
      SYS_renameat,
#endif
#ifdef SYS_ftruncate64  // 32-bit machines: the forms of 64-bit lengths and ids
      SYS_truncate64, SYS_ftruncate64,
#endif
#ifdef SYS_fchown32
      SYS_fchown32,   SYS_chown32,     SYS_lchown32,
#endif
#ifdef SYS_sendfile64
      SYS_sendfile64,
#endif
#ifdef SYS_open  // the calls that newer machines have only in their *at forms
      SYS_open,       SYS_creat,       SYS_rename,   SYS_unlink,    SYS_rmdir,           SYS_mkdir,     SYS_link,
      SYS_symlink,    SYS_chmod,       SYS_chown,    SYS_lchown,
#endif
  };
  for (long number : kChanging)
    if (call.number == static_cast<std::uint64_t>(number)) return true;
  return false;
}

namespace {

bool OneOf(const SyscallEntry& call, std::initializer_list<long> numbers) {
  for (long number : numbers)
    if (call.number == static_cast<std::uint64_t>(number)) return true;
  return false;
}

}  // namespace

bool Reads(const SyscallEntry& call) {
  return OneOf(call, {SYS_read, SYS_readv, SYS_pread64, SYS_preadv, SYS_preadv2});
}

bool Writes(const SyscallEntry& call) {
  return OneOf(call, {SYS_write, SYS_writev, SYS_pwrite64, SYS_pwritev, SYS_pwritev2});
}

bool ReadsFrom(const SyscallEntry& call, int fd) { return Reads(call) && static_cast<int>(call.args[0]) == fd; }

bool WritesTo(const SyscallEntry& call, int fd) { return Writes(call) && static_cast<int>(call.args[0]) == fd; }

bool AsksForLockWithoutWaiting(const SyscallEntry& call) {
  // The command is 32 bits wide, so the upper half of the register is masked off before the
  // comparison.
  return IsFcntl(call.number) && IsLockWithoutWait(call.args[1] & 0xFFFFFFFFu);
}

// Any fcntl the process is blocked in counts, as the command is not looked at.
bool WaitsForALock(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return file >> number && IsFcntl(static_cast<std::uint64_t>(number));
}

bool SleepsInOpen(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  if (!(file >> number)) return false;
#ifdef SYS_open
  if (number == SYS_open) return true;
#endif
  return number == SYS_openat;
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::string id = std::to_string(pid);
  // The kernel keeps this list per thread; the path names the main thread, whose id equals the
  // pid.
  std::ifstream file("/proc/" + id + "/task/" + id + "/children");
  std::vector<pid_t> children;
  for (long child; file >> child;) children.push_back(static_cast<pid_t>(child));
  return children;
}

bool RunToTimedWait(ChildProcess& child) {
  // The -1 for other calls and for endless polls is below 500, so the child runs on past them.
  return child.RunToSyscall([&](const SyscallEntry& call) { return PollTimeoutMs(child.Pid(), call) >= 500; });
}

std::string DescriptorPath(pid_t pid, std::uint64_t fd) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  char target[4096];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  // readlink adds no terminating zero, so the length comes from n.
  return n < 0 ? "" : std::string(target, static_cast<size_t>(n));
}
