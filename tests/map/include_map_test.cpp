// The map of docs/architecture.md kept true: every #include of console/, store/, editor/
// and installer/ follows an arrow of the table below, every arrow is taken by some include,
// and the map draws the same arrows and names every header of every folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- The arrows ---------------------------------------------------------------------

// The parts of the tree. A file belongs to the part whose name is the longest start of
// its path; it may include the files of its own part and what the arrows of its part
// reach: a folder (a name that ends in "/") or one header.
struct Part {
  std::string name;
  std::vector<std::string> may_include;
};

const std::vector<Part> kMap = {
    {"console/text.h", {}},
    {"console/run_time_error.h", {"console/text.h"}},
    {"console/charset/", {}},
    {"console/keys/", {"console/charset/"}},
    {"console/screen/", {}},
    {"console/terminal/", {"console/charset/", "console/platform_config.h"}},
    {"console/render/", {"console/screen/", "console/terminal/terminal_profile.h", "console/charset/"}},
    {"console/files/", {"console/text.h", "console/run_time_error.h", "console/platform_config.h"}},
    {"console/",
     {"console/text.h", "console/run_time_error.h", "console/charset/", "console/keys/", "console/screen/",
      "console/render/", "console/terminal/"}},
    {"store/", {"console/text.h", "console/run_time_error.h", "console/files/"}},
    {"editor/",
     {"console/text.h", "console/run_time_error.h", "console/colour_writer.h", "console/command_line.h",
      "console/console_services.h", "console/files/", "console/charset/", "store/"}},
    {"installer/",
     {"console/text.h", "console/run_time_error.h", "console/colour_writer.h", "console/command_line.h",
      "console/console_services.h", "console/files/"}},
};

// Headers that no file outside their folders includes, whatever the arrows into them.
const struct {
  std::string header;
  std::vector<std::string> folders;
} kPrivate[] = {
    {"console/files/file_access.h", {"console/files/", "store/"}},
    {"store/change_steps.h", {"store/"}},
};

// ---- The tree -------------------------------------------------------------------------

const std::filesystem::path kRoot = WANDRICK_SOURCE_DIR;

std::string PartOf(const std::string& path) {
  std::string part;
  for (const Part& p : kMap)
    if (path.starts_with(p.name) && p.name.size() > part.size()) part = p.name;
  return part;
}

const Part& PartNamed(const std::string& name) {
  return *std::find_if(kMap.begin(), kMap.end(), [&](const Part& p) { return p.name == name; });
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

struct Include {
  std::string file;  // from the top of the tree
  int line = 0;
  std::string target;
};

struct Tree {
  std::vector<std::string> files;
  std::vector<Include> includes;  // the quoted ones: the tree's own
};

Tree ReadTree() {
  static const std::regex kIncludeLine(R"re(^\s*#\s*include\s*"([^"]+)")re");
  Tree tree;
  for (const char* top : {"console", "store", "editor", "installer"})
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kRoot / top)) {
      const std::string path = entry.path().lexically_relative(kRoot).generic_string();
      if (!entry.is_regular_file() || !(path.ends_with(".h") || path.ends_with(".cpp") || path.ends_with(".h.in")))
        continue;
      tree.files.push_back(path);
      std::ifstream in(entry.path());
      std::string text;
      for (int line = 1; std::getline(in, text); ++line) {
        std::smatch m;
        if (std::regex_search(text, m, kIncludeLine)) tree.includes.push_back({path, line, m[1]});
      }
    }
  std::sort(tree.files.begin(), tree.files.end());
  return tree;
}

// The arrow of the includer's part that reaches the target, "" for the includer's own
// part; why not, when no arrow does.
bool Allowed(const Include& include, std::string& arrow, std::string& why) {
  const std::string from = PartOf(include.file), to = PartOf(include.target);
  if (to.empty()) {
    why = "is no path from the top of the tree into console/, store/, editor/ or installer/";
    return false;
  }
  for (const auto& p : kPrivate)
    if (include.target == p.header &&
        std::find(p.folders.begin(), p.folders.end(), FolderOf(include.file)) == p.folders.end()) {
      why = "is private to " + p.folders.front() + (p.folders.size() > 1 ? " and " + p.folders.back() : "");
      return false;
    }
  arrow = "";
  if (from == to) return true;
  for (const std::string& reach : PartNamed(from).may_include)
    if (reach.ends_with('/') ? include.target.starts_with(reach) : include.target == reach) {
      arrow = reach;
      return true;
    }
  why = "is in " + to + ", and the map draws no arrow to it from " + from;
  return false;
}

// ---- The map's own words -------------------------------------------------------------------

std::string ReadMap() {
  std::ifstream in(kRoot / "docs/architecture.md");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The section of the map under a heading, up to the next one.
std::string Section(const std::string& map, const std::string& heading) {
  const size_t start = map.find("\n## " + heading + "\n");
  if (start == std::string::npos) return "";
  const size_t end = map.find("\n## ", start + 1);
  return map.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The table rows of a section: the backquoted name of the first cell, and the rest.
std::vector<std::pair<std::string, std::string>> Rows(const std::string& section) {
  static const std::regex kRow(R"(^\| `([^`]+)` \|(.*)$)");
  std::vector<std::pair<std::string, std::string>> rows;
  std::istringstream lines(section);
  std::string line;
  std::smatch m;
  while (std::getline(lines, line))
    if (std::regex_match(line, m, kRow)) rows.emplace_back(m[1], m[2]);
  return rows;
}

// The backquoted words of the first cell of `cells` ("a | b |": those of a).
std::vector<std::string> Quoted(const std::string& cells) {
  static const std::regex kQuoted("`([^`]+)`");
  const std::string first = cells.substr(0, cells.find('|'));
  std::vector<std::string> words;
  for (auto it = std::sregex_iterator(first.begin(), first.end(), kQuoted); it != std::sregex_iterator(); ++it)
    words.push_back((*it)[1]);
  return words;
}

// ---- The tests -----------------------------------------------------------------------------

TEST(IncludeMap, EveryIncludeFollowsAnArrowOfTheMap) {
  const Tree tree = ReadTree();
  std::set<std::string> parts_with_files;
  for (const std::string& file : tree.files) parts_with_files.insert(PartOf(file));
  for (const Part& p : kMap)
    EXPECT_TRUE(parts_with_files.contains(p.name)) << p.name << ": no file of the tree is in it";
  for (const Include& include : tree.includes) {
    std::string arrow, why;
    EXPECT_TRUE(Allowed(include, arrow, why))
        << include.file << ":" << include.line << ": the include of " << include.target << " " << why;
  }
}

TEST(IncludeMap, EveryArrowOfTheMapIsTaken) {
  std::set<std::pair<std::string, std::string>> taken;
  for (const Include& include : ReadTree().includes) {
    std::string arrow, why;
    if (Allowed(include, arrow, why) && !arrow.empty()) taken.emplace(PartOf(include.file), arrow);
  }
  for (const Part& p : kMap)
    for (const std::string& reach : p.may_include)
      EXPECT_TRUE(taken.contains({p.name, reach})) << p.name << " -> " << reach << ": no include takes it";
}

TEST(IncludeMap, TheMapDrawsTheseArrowsAndNamesEveryHeader) {
  const std::string map = ReadMap();
  ASSERT_FALSE(map.empty());
  const auto arrows = Rows(Section(map, "Which part may include which"));
  ASSERT_FALSE(arrows.empty()) << "the map's table of arrows";
  std::vector<std::string> drawn;
  for (const auto& [name, cells] : arrows) {
    drawn.push_back(name);
    const auto at =
        std::find_if(kMap.begin(), kMap.end(), [&wanted = name](const Part& p) { return p.name == wanted; });
    if (at == kMap.end()) continue;
    std::vector<std::string> reach = Quoted(cells), table = at->may_include;
    std::sort(reach.begin(), reach.end());
    std::sort(table.begin(), table.end());
    EXPECT_EQ(reach, table) << "the arrows from " << name;
  }
  std::vector<std::string> parts;
  for (const Part& p : kMap) parts.push_back(p.name);
  EXPECT_EQ(drawn, parts) << "the parts, in the table's order";

  // Every header in the row of its folder.
  std::vector<std::pair<std::string, std::string>> folders = Rows(Section(map, "Folders and what each owns"));
  for (const std::string& file : ReadTree().files) {
    if (!file.ends_with(".h") && !file.ends_with(".h.in")) continue;
    const auto row =
        std::find_if(folders.begin(), folders.end(), [&](const auto& r) { return r.first == FolderOf(file); });
    ASSERT_NE(row, folders.end()) << FolderOf(file) << " has no row in the map";
    const std::string name = file.substr(file.rfind('/') + 1);
    EXPECT_NE(row->second.find("`" + name + "`"), std::string::npos) << file << " is not named in its folder's row";
  }
}

}  // namespace
