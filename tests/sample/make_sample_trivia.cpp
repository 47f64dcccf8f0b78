// Writes a sample "trivia.dat" the way a sysop would: a file of free slots ("Nada"),
// then the questions imported into it by the editor's own import. The questions are
// lines of its text form (tests/sample/questions.txt); each numbered line names its
// record, and the file gets as many slots as the lines need.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "editor/bulk.h"
#include "editor/trivia_file.h"
#include "editor/trivia_text.h"

namespace {

// The records the lines need: up to the highest number, and one for each new question.
std::int64_t SlotsFor(const ParsedText& parsed) {
  std::int64_t highest = -1, unnumbered = 0;
  for (const TextLine& line : parsed.lines) {
    if (line.record) highest = std::max(highest, *line.record);
    else ++unnumbered;
  }
  return highest + 1 + unnumbered;
}

bool WriteFreeSlots(const char* path, std::int64_t count) {
  std::string slot(kTriviaRecordSize, '\0');
  slot.replace(0, 5, "\x04Nada");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::int64_t n = 0; n < count; ++n) out.write(slot.data(), static_cast<std::streamsize>(slot.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_sample_trivia QUESTIONS.txt trivia.dat\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "make_sample_trivia: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::int64_t slots = SlotsFor(ParseTriviaText(text.str()));
  if (slots > kBrowsableRecords || !WriteFreeSlots(argv[2], slots)) {
    std::fprintf(stderr, "make_sample_trivia: cannot write %lld records to %s\n", static_cast<long long>(slots),
                 argv[2]);
    return 1;
  }
  UseTriviaFileName(argv[2]);
  int status = ImportTrivia(argv[1], false);
  if (status == kBulkDone) std::printf("%s: %lld records\n", argv[2], static_cast<long long>(slots));
  return status;
}
