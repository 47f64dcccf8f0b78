// The watched run of a real program, and the file snapshots.

#include "tests/hardening/watched_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "tests/hardening/renderer_output.h"
#include "tests/support/scripted_io.h"

namespace {

// The settings before, the program, its status, the settings after. SIGXFSZ is
// ignored so that a write past the file size limit fails as a full disk does
// instead of killing the program; an ignored signal stays ignored across exec.
const char kShell[] =
    "rec=$1; shift; stty -g > \"$rec/before\"; trap '' XFSZ; \"$@\"; echo $? > \"$rec/status\"; "
    "stty -g > \"$rec/after\"";

std::string MakeRecordDir() {
  char tmpl[] = "/tmp/wandrick-run-XXXXXX";
  return ::mkdtemp(tmpl);
}

}  // namespace

WatchedRun::WatchedRun(const Options& o) : options(o), term(o.cols, o.rows), record_dir(MakeRecordDir()) {}

WatchedRun::~WatchedRun() {
  std::error_code ec;
  std::filesystem::remove_all(record_dir, ec);
}

void WatchedRun::Start(const std::string& program, const std::string& cwd) {
  std::vector<std::string> argv = {"/bin/sh", "-c", kShell, "sh", record_dir};
  if (options.file_size_limit >= 0) {
    std::string limit = std::to_string(options.file_size_limit);
    argv.insert(argv.end(), {"/usr/bin/prlimit", "--fsize=" + limit + ":" + limit, "--"});
  }
  if (options.user == User::kNobody) {
    argv.insert(argv.end(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    argv.push_back(ProgramCopyForUnprivileged(program));
  } else {
    argv.push_back(program);
  }
  term.Start(argv, cwd);
}

pid_t WatchedRun::ProgramPid() {
  std::string shell = std::to_string(term.Pid());
  for (int tries = 0; tries < 200; ++tries) {
    std::string children = ReadFileBytes("/proc/" + shell + "/task/" + shell + "/children");
    if (!children.empty()) return static_cast<pid_t>(std::stol(children));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

bool WatchedRun::Answer(const std::string& text, const std::string& keys) {
  if (!term.WaitForText(text)) return false;
  term.Send(keys);
  return true;
}

int WatchedRun::ExitStatus() {
  int shell = term.WaitExit(10000);
  if (shell == PtyTerminal::kStillRunning) return kStillRunning;
  std::string status = ReadFileBytes(record_dir + "/status");
  return shell != 0 || status.empty() ? kNoStatus : std::stoi(status);
}

bool WatchedRun::SettingsRestored() {
  std::string before = ReadFileBytes(record_dir + "/before");
  return !before.empty() && ReadFileBytes(record_dir + "/after") == before;
}

std::string WatchedRun::ForeignBytes() {
  return ForeignOutput(term.RawOutput(), {term.Cols(), term.Rows(), true});
}

int RowStartingWith(const PtyTerminal& term, const std::string& prefix) {
  for (int r = 1; r <= term.Rows(); ++r)
    if (term.RowText(r).rfind(prefix, 0) == 0) return r;
  return 0;
}

bool ShowsReport(const PtyTerminal& term, int number) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", number);
  std::regex report(std::string("Runtime error ") + digits + " at [0-9A-F]{4}:[0-9A-F]{4}\\.");
  return std::regex_search(term.ScreenText(), report);
}

Tree Snapshot(const std::string& root) {
  namespace fs = std::filesystem;
  Tree tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(e.path(), root).string();
    struct stat st;
    if (::lstat(e.path().c_str(), &st) != 0) continue;
    std::string mode = std::to_string(st.st_mode & 07777) + " ";
    if (S_ISLNK(st.st_mode))
      tree[name] = "link " + fs::read_symlink(e.path()).string();
    else if (S_ISDIR(st.st_mode))
      tree[name] = "dir " + mode;
    else
      tree[name] = "file " + mode + ReadFileBytes(e.path());
  }
  return tree;
}
