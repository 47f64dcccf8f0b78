/*
 * Reads an SVG picture of a screen back into a grid of cells, refusing it where its markup or its
 * layout is off. Parser first flattens the document into a list of elements, root first; Lay then
 * sizes the grid from the root and sets texts and cursor on it by the cell geometry of
 * screen_svg.h. Both steps report trouble by throwing, and ReadScreenSvg turns the exception into
 * the error text. The cells can be partly filled by then, so a caller checks the error before
 * reading them.
 */
#include "svg_reader.h"

#include <cctype>
#include <map>
#include <stdexcept>

#include "screen_svg.h"

namespace {

struct Element {
  std::string name;
  std::map<std::string, std::string> attrs;
  std::string text;       // character data directly inside, entities decoded
  bool animated = false;  // has an <animate> child
};

struct ParseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '-' || c == '_' || c == '.';
}

// Rejects bytes XML forbids: C0 controls other than tab and line ends.
void CheckCharacters(const std::string& s) {
  // Taken as unsigned: where char is signed, UTF-8 bytes from 0x80 up would be negative and fail
  // the test below.
  for (unsigned char c : s)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') throw ParseError("control character in the document");
}

// Serves text and attribute values alike. Only the five named entities are known, so a numeric
// reference such as &#65; is refused. Decoded output is not scanned again: "&amp;lt;" gives
// "&lt;".
std::string Decode(const std::string& raw) {
  static const std::map<std::string, std::string> kEntities = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '<') throw ParseError("stray '<'");
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    size_t semi = raw.find(';', i);
    if (semi == std::string::npos) throw ParseError("unterminated entity");
    auto it = kEntities.find(raw.substr(i + 1, semi - i - 1));
    if (it == kEntities.end()) throw ParseError("unknown entity " + raw.substr(i, semi - i + 1));
    out += it->second;
    // The loop's own increment then steps past the semicolon.
    i = semi;
  }
  return out;
}

// Good for one pass over one document: the position and the element list are never reset. The
// document is held by reference and must outlive the parser.
class Parser {
 public:
  explicit Parser(const std::string& doc) : doc_(doc) {}

  // Every element in document order; throws ParseError on malformed input.
  std::vector<Element> Elements() {
    CheckCharacters(doc_);
    // Indexes stay valid when elements_ grows and moves its contents; pointers would not.
    std::vector<size_t> open;  // indexes into elements_
    bool root_seen = false;
    while (pos_ < doc_.size()) {
      size_t lt = doc_.find('<', pos_);
      std::string text = Decode(doc_.substr(pos_, lt == std::string::npos ? std::string::npos : lt - pos_));
      if (open.empty() && text.find_first_not_of(" \t\r\n") != std::string::npos)
        throw ParseError("text outside the root element");
      if (!open.empty()) elements_[open.back()].text += text;
      if (lt == std::string::npos) break;
      pos_ = lt + 1;
      if (Peek() == '/') {
        ++pos_;
        std::string name = Name();
        Expect('>');
        if (open.empty() || elements_[open.back()].name != name) throw ParseError("unmatched </" + name + ">");
        open.pop_back();
        continue;
      }
      if (open.empty() && root_seen) throw ParseError("a second root element");
      root_seen = true;
      Element e;
      e.name = Name();
      bool empty = Attributes(e);
      if (e.name == "animate" && !open.empty()) elements_[open.back()].animated = true;
      elements_.push_back(std::move(e));
      // An empty element is never opened, so the text after it still goes to its parent:
      // <text><animate/>ab</text> gives the text element "ab".
      if (!empty) open.push_back(elements_.size() - 1);
    }
    if (!open.empty()) throw ParseError("<" + elements_[open.back()].name + "> is never closed");
    if (!root_seen) throw ParseError("no root element");
    return elements_;
  }

 private:
  // The zero byte stands for the end alone, since CheckCharacters has already refused any in the
  // document. It is no name character, space or expected mark, so the scanning loops stop there
  // and Expect throws.
  char Peek() const { return pos_ < doc_.size() ? doc_[pos_] : '\0'; }
  void SkipSpace() {
    while (Peek() == ' ' || Peek() == '\n' || Peek() == '\t' || Peek() == '\r') ++pos_;
  }
  void Expect(char c) {
    if (Peek() != c) throw ParseError(std::string("expected '") + c + "' at byte " + std::to_string(pos_));
    ++pos_;
  }
  std::string Name() {
    size_t start = pos_;
    while (IsNameChar(Peek())) ++pos_;
    if (pos_ == start) throw ParseError("expected a name at byte " + std::to_string(pos_));
    return doc_.substr(start, pos_ - start);
  }
  // Reads the attributes up to the tag's end; true for an empty element ("/>").
  bool Attributes(Element& e) {
    while (true) {
      SkipSpace();
      if (Peek() == '/') {
        ++pos_;
        Expect('>');
        return true;
      }
      if (Peek() == '>') {
        ++pos_;
        return false;
      }
      std::string name = Name();
      Expect('=');
      Expect('"');
      // Searching for the closing quote lets a '>' stand inside a value without ending the tag.
      size_t close = doc_.find('"', pos_);
      if (close == std::string::npos) throw ParseError("unterminated attribute " + name);
      if (!e.attrs.emplace(name, Decode(doc_.substr(pos_, close - pos_))).second)
        throw ParseError("attribute " + name + " given twice");
      pos_ = close + 1;
    }
  }

  const std::string& doc_;
  size_t pos_ = 0;
  std::vector<Element> elements_;
};

// UTF-8 split into code points, each kept as its bytes.
std::vector<std::string> CodePoints(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char lead = static_cast<unsigned char>(s[i]);
    // The lead byte tells the length: 0xC3, which starts "é", gives 2, and 0xE2, which starts "░",
    // gives 3.
    size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.push_back(s.substr(i, len));
    i += len;
  }
  return out;
}

// A coordinate that must fall on the grid: (value - offset) a multiple of step.
int GridIndex(const Element& e, const std::string& attr, int offset, int step, int count) {
  auto it = e.attrs.find(attr);
  if (it == e.attrs.end()) throw ParseError("<" + e.name + "> without " + attr);
  int value = std::stoi(it->second) - offset;
  // With offset 18 and step 24, y=66 leaves 48, index 2, so row 3. The sign needs its own test
  // because -24 is a multiple of 24 too.
  if (value % step != 0 || value / step < 0 || value / step >= count)
    throw ParseError("<" + e.name + "> " + attr + "=" + it->second + " is off the grid");
  return value / step + 1;
}

void PlaceText(SvgScreen& screen, const Element& e) {
  int col = GridIndex(e, "x", 0, kCellWidth, screen.cols);
  int row = GridIndex(e, "y", kBaseline, kCellHeight, screen.rows);
  for (const std::string& glyph : CodePoints(e.text)) {
    if (col > screen.cols) throw ParseError("text runs past the right edge in row " + std::to_string(row));
    SvgCell& cell = screen.cells[static_cast<size_t>((row - 1) * screen.cols + (col - 1))];
    // Spaces are checked here as well, so a run may not pass over a filled cell even with a blank.
    // A space leaves its own cell empty, and a later text may still fill it.
    if (!cell.glyph.empty()) throw ParseError("two texts on one cell");
    if (glyph != " ") cell = SvgCell{glyph, e.attrs.at("fill"), e.animated};
    ++col;
  }
}

void PlaceCursor(SvgScreen& screen, const Element& e) {
  screen.cursor_col = GridIndex(e, "x", 0, kCellWidth, screen.cols);
  // The underline sits near the bottom of its cell, not on a grid line, so the division rounds
  // down to the row: y=68 gives 68 / 24 + 1 = 3.
  screen.cursor_row = std::stoi(e.attrs.at("y")) / kCellHeight + 1;
  screen.cursor_colour = e.attrs.at("fill");
  if (!e.animated) throw ParseError("the cursor does not blink");
}

void Lay(SvgScreen& screen, const std::vector<Element>& elements) {
  const Element& root = elements.front();
  if (root.name != "svg") throw ParseError("the root is not <svg>");
  screen.cols = std::stoi(root.attrs.at("width")) / kCellWidth;
  screen.rows = std::stoi(root.attrs.at("height")) / kCellHeight;
  // The cells must exist before any element is placed, as PlaceText indexes them directly.
  screen.cells.assign(static_cast<size_t>(screen.cols * screen.rows), SvgCell{});
  for (size_t i = 1; i < elements.size(); ++i) {
    const Element& e = elements[i];
    if (e.name == "text") PlaceText(screen, e);
    // The background fills the whole picture; the cursor is the only other rectangle.
    else if (e.name == "rect" && e.attrs.count("x")) PlaceCursor(screen, e);
  }
}

}  // namespace

const SvgCell& SvgScreen::At(int col, int row) const {
  if (col < 1 || col > cols || row < 1 || row > rows) throw std::out_of_range("SvgScreen: cell out of range");
  return cells[static_cast<size_t>((row - 1) * cols + (col - 1))];
}

std::string SvgScreen::RowText(int row) const {
  std::string text;
  for (int col = 1; col <= cols; ++col) text += At(col, row).glyph.empty() ? " " : At(col, row).glyph;
  // In a blank row nothing is found, and npos + 1 wraps to 0, which erases the whole text.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

SvgScreen ReadScreenSvg(const std::string& svg) {
  SvgScreen screen;
  try {
    Lay(screen, Parser(svg).Elements());
  } catch (const std::exception& e) {
    screen.error = e.what();
  }
  return screen;
}
