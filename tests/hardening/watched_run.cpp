// The watched run of a real program, and the file snapshots.

#include "tests/hardening/watched_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "tests/hardening/renderer_output.h"
#include "tests/support/scripted_io.h"

WatchedRun::WatchedRun(const Options& o) : options(o), term(o.cols, o.rows) {}

void WatchedRun::Start(const std::string& program, const std::string& cwd) {
  term.Start({program}, ChildSetup{.cwd = cwd,
                                   .unprivileged = options.user == User::kNobody,
                                   .file_size_limit = options.file_size_limit});
}

pid_t WatchedRun::ProgramPid() const { return term.Pid(); }

// When the text doesn't appear, this gives false and types nothing, so keys meant for one prompt
// can't land in another.
bool WatchedRun::Answer(const std::string& text, const std::string& keys) {
  if (!term.WaitForText(text)) return false;
  term.Send(keys);
  return true;
}

int WatchedRun::ExitStatus() { return term.WaitExit(10000); }

bool WatchedRun::SettingsRestored() const { return term.SettingsRestored(); }

// The final `true` is `whole_run`, so the background and cursor questions pass at the start of the
// output. The character set and bright colours keep their defaults, UTF-8 and 90-97.
std::string WatchedRun::ForeignBytes() { return ForeignOutput(term.RawOutput(), {term.Cols(), term.Rows(), true}); }

// Rows count from 1, which leaves 0 free to mean that no row matches; of several matches the
// topmost wins.
int RowStartingWith(const PtyTerminal& term, const std::string& prefix) {
  for (int r = 1; r <= term.Rows(); ++r)
    if (term.RowText(r).rfind(prefix, 0) == 0) return r;
  return 0;
}

bool ShowsReport(const PtyTerminal& term, int number) {
  char digits[8];
  // Padded to three digits: 5 is looked for as "005". The address after it may be any two groups
  // of four capital hex digits.
  std::snprintf(digits, sizeof digits, "%03d", number);
  std::regex report(std::string("Runtime error ") + digits + " at [0-9A-F]{4}:[0-9A-F]{4}\\.");
  return std::regex_search(term.ScreenText(), report);
}

Tree Snapshot(const std::string& root) {
  namespace fs = std::filesystem;
  // The map sorts by path, so two snapshots compare equal whatever order the directory was read
  // in.
  Tree tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(e.path(), root).string();
    struct stat st;
    // `lstat` describes a link itself, not its target, so a dangling link is still recorded. An
    // entry that can't be examined is left out.
    if (::lstat(e.path().c_str(), &st) != 0) continue;
    // Permission bits with setuid, setgid and sticky, written in decimal: 0644 becomes "420 ".
    std::string mode = std::to_string(st.st_mode & 07777) + " ";
    if (S_ISLNK(st.st_mode)) tree[name] = "link " + fs::read_symlink(e.path()).string();
    else if (S_ISDIR(st.st_mode)) tree[name] = "dir " + mode;
    else if (S_ISREG(st.st_mode)) tree[name] = "file " + mode + ReadFileBytes(e.path());
    else  // a FIFO or a device: its kind, never its bytes (reading one may wait for ever)
      tree[name] = "special " + std::to_string(st.st_mode & S_IFMT) + " " + mode;
  }
  return tree;
}
