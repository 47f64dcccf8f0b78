// Takes pictures of the main screens for the README: runs the real wdkedit and
// wdkins in an 80x25 pseudo-terminal, answers their prompts, and writes each
// screen as OUTDIR/<name>.svg.
//
//   take_screenshots BUILD OUTDIR [QUESTIONS.txt]
//
// BUILD holds wdkedit, wdkins and make_sample_trivia; the questions default to
// the sample in the source tree.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "screen_svg.h"
#include "tests/support/child_process.h"
#include "tests/support/screen_texts.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTimeoutMs = 10000;

struct Paths {
  fs::path build, out_dir, questions;
};

// A directory under /tmp for the programs to work in, removed at the end.
struct Scratch {
  Scratch() {
    char tmpl[] = "/tmp/wandrick-screens-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("cannot make a scratch directory");
    path = tmpl;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

// Runs a helper program to its end with its report thrown away; true if it exits 0.
bool RunQuietly(const std::vector<std::string>& argv) { return RunProgram(argv).status == 0; }

// Waits until the screen shows `text` and the program waits for a key, its screen
// drawn. The text must be one that shows only once the keys sent before were read.
void AwaitScreen(PtyTerminal& term, const std::string& text) {
  if (!term.WaitForText(text, kTimeoutMs) || !term.WaitForKeyRead(kTimeoutMs))
    throw std::runtime_error("the screen never showed \"" + text + "\" at a key read; it shows:\n" + term.ScreenText());
}

void Answer(PtyTerminal& term, const std::string& text, const std::string& keys) {
  AwaitScreen(term, text);
  term.Send(keys);
}

void ExpectCleanExit(PtyTerminal& term) {
  int status = term.WaitExit(kTimeoutMs);
  if (status != 0) throw std::runtime_error("the program ended with status " + std::to_string(status));
}

void Save(const PtyTerminal& term, const Paths& paths, const std::string& name) {
  fs::path file = paths.out_dir / (name + ".svg");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << ScreenSvg(CaptureScreen(term));
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
  std::cout << file.string() << "\n";
}

// The title menu, the browser on the first record, and its edit prompt.
void EditorScreens(const Paths& paths, const fs::path& dir) {
  fs::create_directory(dir);
  if (!RunQuietly(
          {(paths.build / "make_sample_trivia").string(), paths.questions.string(), (dir / "trivia.dat").string()}))
    throw std::runtime_error("make_sample_trivia failed on " + paths.questions.string());

  PtyTerminal term(80, 25);
  term.Start({(paths.build / "wdkedit").string()}, dir.string());
  AwaitScreen(term, kMenuPrompt);
  Save(term, paths, "editor-menu");
  term.Send("A");
  AwaitScreen(term, kBrowserPrompt);
  Save(term, paths, "editor-browser");
  term.Send("E");
  AwaitScreen(term, kQuestionPrompt);
  Save(term, paths, "editor-edit");
  // An empty line keeps the record as it was.
  Answer(term, kQuestionPrompt, "\r");
  term.WaitFor([&] { return term.RowText(14).empty(); }, kTimeoutMs);
  Answer(term, kBrowserPrompt, "\x1b");
  Answer(term, kMenuPrompt, "\x1b");
  ExpectCleanExit(term);
}

// The menu of a first run, then an installation into a host directory with an
// empty module list, up to the success screen. The directory names are DOS-like
// and relative, so the pictures show nothing of the scratch directory.
void InstallerScreens(const Paths& paths, const fs::path& dir) {
  const fs::path host = dir / "c:\\vorn";
  fs::create_directories(host);
  std::ofstream(host / "3rdparty.dat", std::ios::binary);

  PtyTerminal term(80, 25);
  term.Start({(paths.build / "wdkins").string()}, dir.string());
  AwaitScreen(term, kInstallerMenuPrompt);
  Save(term, paths, "installer-menu");
  term.Send("I\r");
  Answer(term, kSloganPause, "\r");
  Answer(term, kModuleDirPrompt, "c:\\vorn\\wdk\r");
  Answer(term, kHostDirPrompt, "c:\\vorn\r");
  Answer(term, kConfirmPrompt, "Y");
  AwaitScreen(term, "Hammer Any key");
  Save(term, paths, "installer-done");
  term.Send("\r");
  Answer(term, "The Wandrick:Installed", "q\r");
  ExpectCleanExit(term);
}

Paths ParseArguments(int argc, char** argv) {
  if (argc < 3 || argc > 4) throw std::invalid_argument("usage: take_screenshots BUILD OUTDIR [QUESTIONS.txt]");
  Paths paths{fs::absolute(argv[1]), fs::absolute(argv[2]),
              fs::absolute(argc == 4 ? argv[3] : WANDRICK_SOURCE_DIR "/tests/sample/questions.txt")};
  for (const char* program : {"wdkedit", "wdkins", "make_sample_trivia"})
    if (!fs::exists(paths.build / program))
      throw std::invalid_argument((paths.build / program).string() + " is missing; build first");
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Paths paths = ParseArguments(argc, argv);
    fs::create_directories(paths.out_dir);
    Scratch scratch;
    EditorScreens(paths, scratch.path / "editor");
    InstallerScreens(paths, scratch.path / "installer");
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "take_screenshots: " << e.what() << "\n";
    return 1;
  }
}
