// The host list's readers fed any bytes: the end-of-file mark, the append point, the
// registrations (before and behind the mark) and the list without them. The mark is
// the first Ctrl-Z; the append point keeps every byte DOS reads and ends the text's
// last line; the registrations are ordered, apart and where their line numbers say;
// taking them out takes their bytes only; and a registration appended at the append
// point of a list DOS reads to its end is found there, read by DOS.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/files/file_names.h"
#include "console/files/text_files.h"
#include "installer/registry_lines.h"

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

const char* const kModule = "c:\\vorn\\wdk";
const char* const kGame = "c:\\vorn";

DriveMap Drives() {
  DriveMap drives;
  AddDriveMapping(drives, "C=/");
  return drives;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const DriveMap drives = Drives();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t first_mark = bytes.find('\x1a');

  const EndOfFileMark mark = FindEndOfFileMark(bytes);
  Require((mark.kind == EndOfFileMark::Kind::kNone) == (first_mark == std::string::npos), "a mark missed or made up");
  Require(mark.kind == EndOfFileMark::Kind::kNone || mark.offset == static_cast<std::int64_t>(first_mark),
          "the mark is not the first Ctrl-Z");

  const AppendPoint point = FindAppendPoint(bytes);
  Require(point.offset >= 0 && point.offset <= static_cast<std::int64_t>(size), "the append point is outside the list");
  const size_t at = static_cast<size_t>(point.offset);
  Require(at == size || bytes[at] == '\x1a', "the list is cut where no mark stands");
  if (mark.kind != EndOfFileMark::Kind::kBeforeText)
    Require(at == (first_mark == std::string::npos ? size : first_mark), "a byte DOS reads is cut, or a mark kept");
  const std::string line_end = point.line_end;
  const char last = at == 0 ? '\n' : bytes[at - 1];
  Require(line_end == (last == '\n' ? "" : last == '\r' ? "\n" : "\r\n"), "the last line is not ended as it needs");

  const std::vector<Registration> found = FindRegistrations(bytes, drives, kModule);
  size_t previous_end = 0, taken = 0;
  for (const Registration& r : found) {
    Require(r.begin >= previous_end && r.begin < r.end && r.end <= size, "registrations overlap or leave the list");
    Require(r.first_line == LineNumberAt(bytes, r.begin), "a registration's line number is not its place");
    Require(r.lines.size() == 2 && r.lines[1] == kRegistryName, "a registration without its name line");
    Require(r.behind_mark == (first_mark != std::string::npos && r.begin > first_mark),
            "behind the mark or not, told wrongly");
    previous_end = r.end;
    taken += r.end - r.begin;
  }
  const std::string without = WithoutRegistrations(bytes, found);
  Require(without.size() == size - taken, "taking the registrations out took other bytes");
  std::string rest = bytes;
  for (auto r = found.rbegin(); r != found.rend(); ++r) rest.erase(r->begin, r->end - r->begin);
  Require(without == rest, "the list without the registrations is not the rest of its bytes");

  if (mark.kind == EndOfFileMark::Kind::kBeforeText) return 0;  // refused before any append
  const std::string line1 = RegistryLine(drives, kModule, kGame);
  const std::string appended = bytes.substr(0, at) + line_end + line1 + "\r\n" + kRegistryName + "\r\n";
  const std::vector<Registration> read = ReadByDos(FindRegistrations(appended, drives, kModule));
  Require(!read.empty() && read.back().end == appended.size() && SameDosPath(read.back().game_dir, kGame),
          "the appended registration is not found where DOS reads it");
  return 0;
}
