// The registry lines: what the host game reads under DOS to run the module.

#include <algorithm>

#include "installer/registry_lines.h"

// Off a mapped drive the directory is a path of this machine and stays as typed; on
// one it is written in its one form, so that every later run finds it.
std::string DosDirectory(const DriveMap& drives, const std::string& typed) {
  return OnMappedDrive(drives, typed) ? ResolvedDosPath(typed) : typed;
}

// The host game runs the module by this path, so it must be one DOS can open: "c:\"
// gives "c:\wandrick", not "c:\\wandrick".
std::string ModuleProgram(const DriveMap& drives, const std::string& module_dir) {
  std::string module = DosDirectory(drives, module_dir);
  if (module.empty() || module.back() != '\\') module += '\\';
  return module + "wandrick";
}

// Two long directories can make the line longer than 255 characters; it is written whole.
std::string RegistryLine(const DriveMap& drives, const std::string& module_dir, const std::string& host_dir) {
  return ModuleProgram(drives, module_dir) + " * " + DosDirectory(drives, host_dir);
}

// ---- Finding registrations -------------------------------------------------------------

// A DOS path in the form DOS compares: its one form (".", ".." and a name's trailing
// dot resolved), letters a to z in capitals, "/" as "\", a run of backslashes as one,
// no backslash at the end.
static std::string DosPathKey(std::string_view path) {
  std::string key;
  for (char c : ResolvedDosPath(std::string(path))) {
    char k = c == '/' ? '\\' : static_cast<char>(UpperCaseAscii(static_cast<unsigned char>(c)));
    if (k == '\\' && !key.empty() && key.back() == '\\') continue;
    key += k;
  }
  if (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

bool SameDosPath(const std::string& a, const std::string& b) { return DosPathKey(a) == DosPathKey(b); }

namespace {

// One line of the list: from its first byte to its line feed (included), or to the
// Ctrl-Z or the end of the file that stops it. After a Ctrl-Z a new line begins, so
// lines written behind an early mark are lines too.
struct ListLine {
  size_t begin = 0, end = 0;
  bool ends_with_line_feed = false;
  std::string_view text;  // without its line end
};

std::vector<ListLine> ListLines(std::string_view bytes) {
  std::vector<ListLine> lines;
  auto add = [&](size_t begin, size_t text_end, size_t end, bool line_feed) {
    ListLine line{begin, end, line_feed, bytes.substr(begin, text_end - begin)};
    if (!line.text.empty() && line.text.back() == '\r') line.text.remove_suffix(1);
    lines.push_back(line);
  };
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      add(start, i, i + 1, true);
      start = i + 1;
    } else if (bytes[i] == 0x1A) {
      if (i > start) add(start, i, i, false);
      start = i + 1;
    }
  }
  if (start < bytes.size()) add(start, bytes.size(), bytes.size(), false);
  return lines;
}

// The game directory of a line 1 that names the module program `program_key`, or
// false. Each " * " is tried, so a directory that holds one is no trouble.
bool NamesModule(std::string_view line, const std::string& program_key, std::string& game_dir) {
  for (size_t at = line.find(" * "); at != std::string_view::npos; at = line.find(" * ", at + 1)) {
    if (DosPathKey(line.substr(0, at)) == program_key) {
      game_dir = std::string(line.substr(at + 3));
      return true;
    }
  }
  return false;
}

}  // namespace

std::int64_t LineNumberAt(std::string_view bytes, size_t offset) {
  return 1 + std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
}

std::vector<Registration> FindRegistrations(std::string_view bytes, const DriveMap& drives,
                                            const std::string& module_dir) {
  const std::string program_key = DosPathKey(ModuleProgram(drives, module_dir));
  std::vector<Registration> found;
  const size_t mark = bytes.find('\x1a');
  std::vector<ListLine> lines = ListLines(bytes);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const ListLine& first = lines[i];
    const ListLine& name = lines[i + 1];
    Registration r;
    if (!first.ends_with_line_feed || name.begin != first.end || name.text != kRegistryName ||
        !NamesModule(first.text, program_key, r.game_dir))
      continue;
    r.begin = first.begin;
    r.end = name.end;
    r.first_line = LineNumberAt(bytes, first.begin);
    r.lines = {std::string(first.text), std::string(name.text)};
    r.behind_mark = mark != std::string_view::npos && r.begin > mark;
    found.push_back(r);
    ++i;  // the name line is taken
  }
  return found;
}

Registration FindLoneLine1AtEnd(std::string_view readable, const DriveMap& drives, const std::string& module_dir) {
  Registration lone;
  const std::vector<ListLine> lines = ListLines(readable);
  if (lines.empty() || lines.back().text == kRegistryName ||
      !NamesModule(lines.back().text, DosPathKey(ModuleProgram(drives, module_dir)), lone.game_dir))
    return lone;
  lone.begin = lines.back().begin;
  lone.end = lines.back().end;
  lone.first_line = LineNumberAt(readable, lone.begin);
  lone.lines = {std::string(lines.back().text)};
  return lone;
}

std::vector<Registration> ReadByDos(const std::vector<Registration>& registrations) {
  std::vector<Registration> read;
  for (const Registration& r : registrations)
    if (!r.behind_mark) read.push_back(r);
  return read;
}

std::string WithoutRegistrations(std::string_view bytes, const std::vector<Registration>& registrations) {
  std::string kept;
  size_t from = 0;
  for (const Registration& r : registrations) {
    kept.append(bytes.substr(from, r.begin - from));
    from = r.end;
  }
  kept.append(bytes.substr(from));
  return kept;
}
