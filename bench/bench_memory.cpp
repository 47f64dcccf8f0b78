// Peak memory of the real wdkedit browsing a 32768-record file, against the same
// keys on a 1-record file: the browser holds one record at a time (and one search
// block), so its memory should not grow with the file.

#include <string>
#include <vector>

#include "bench/pty_driver.h"
#include "bench/report.h"
#include "bench/trivia_files.h"

namespace {

constexpr int kLargeFile = 32768;

// The same keys on both files: into the browser, a few steps, the last record, the
// search (the only free slot is the last record), back and first.
const std::vector<std::string> kKeys = {"A", "N", "N", "L", "P", "S", "P", "F", "N"};

long PeakResidentKb(int records) {
  std::string dir = ScratchDirectory();
  WriteTriviaFile(dir, records, records - 1);
  PtyDriver pty;
  pty.Start({WDKEDIT_PATH}, dir);
  if (!pty.ReadUntilKeyRead()) Fail("wdkedit never showed its menu");
  for (const std::string& key : kKeys)
    if (!pty.SendAndReadScreen(key)) Fail("wdkedit never finished the screen of a key");
  if (pty.Output().find("Question Number") == std::string::npos) Fail("the browser never showed");
  long kb = pty.PeakResidentKb();
  pty.Stop();
  if (kb <= 0) Fail("no peak memory for wdkedit");
  return kb;
}

}  // namespace

// The smoke run (--smoke) is the same run: it takes no time to speak of.
int main() {
  long small = PeakResidentKb(1);
  long large = PeakResidentKb(kLargeFile);
  double ratio = static_cast<double>(large) / static_cast<double>(small);
  PrintRow({"peak memory (VmHWM) browsing a 32768-record file", std::to_string(large) + " KiB",
            std::to_string(small) + " KiB (same keys, 1-record file)", RatioText(ratio), "<= 1.1 x", ratio <= 1.1});
  return 0;
}
