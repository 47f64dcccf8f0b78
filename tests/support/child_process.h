// The one way tests and benchmarks run something in a child process: a set-up first
// (the unprivileged user, a file size limit), then the body, whose return value is
// the child's exit status. A body that execs another program makes that program the
// child.
#pragma once

#include <functional>
#include <string>

struct ChildSetup {
  bool unprivileged = false;   // runs as "nobody" (the tests run as root, who may write anything)
  long file_size_limit = -1;   // bytes; a write past it fails as on a full disk (SIGXFSZ ignored)
  std::string* output = nullptr;  // when set: collects what the child writes to stdout and stderr
};

// What RunInChild gives when the set-up itself failed; no body ran.
constexpr int kChildSetupFailed = 120;

// Runs `body` in a child process after `setup`; gives its exit status, or 128 + the
// signal that ended it.
int RunInChild(const ChildSetup& setup, const std::function<int()>& body);

// Runs `body` as the unprivileged user "nobody" and gives its exit status.
int RunAsUnprivileged(const std::function<int()>& body);

// A copy of the program that the unprivileged user can run wherever the build tree
// lies (a checkout under a private home directory is not reachable for "nobody").
std::string ProgramCopyForUnprivileged(const std::string& program);
