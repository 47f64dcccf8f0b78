// Character sets: the locale's choice, glyphs out, typed bytes in.

#include "console/charset/char_sets.h"

#include <langinfo.h>

#include <array>
#include <clocale>
#include <cstdlib>

#include "console/charset/cp437.h"
#include "console/charset/utf8.h"

namespace {

// Rows follow the enum after kUtf8: kLatin1 is 0, kAscii 2, kCp437 3. kUtf8 would give -1, so
// callers deal with it before they index a table.
int Row(CharSet set) { return static_cast<int>(set) - 1; }

// "en_US.ISO-8859-1@euro" -> "ISO-8859-1"; "" where the name gives none.
std::string_view CodesetOfLocaleName(std::string_view name) {
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  std::string_view rest = name.substr(dot + 1);
  // Without an '@', find gives npos and substr keeps the whole rest.
  return rest.substr(0, rest.find('@'));
}

// The locale name the C library would take for LC_CTYPE.
std::string_view LocaleNameOfEnvironment() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    // A variable set to an empty string counts as unset, and the next one is tried.
    if (value && *value) return value;
  }
  return "C";
}

}  // namespace

CharSet CharSetFromCodeset(std::string_view codeset) {
  // The key keeps only lower-case letters and digits, so "ISO-8859-1" and "iso8859_1" both become
  // "iso88591".
  std::string key;
  for (char c : codeset) {
    if (c >= 'A' && c <= 'Z') key += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += c;
  }
  struct Name {
    const char* key;
    CharSet set;
  };
  static const Name kNames[] = {
      {"utf8", CharSet::kUtf8},        {"ibm437", CharSet::kCp437},    {"cp437", CharSet::kCp437},
      {"437", CharSet::kCp437},        {"iso88591", CharSet::kLatin1}, {"latin1", CharSet::kLatin1},
      {"l1", CharSet::kLatin1},        {"cp1252", CharSet::kLatin1},   {"windows1252", CharSet::kLatin1},
      {"iso885915", CharSet::kLatin9}, {"latin9", CharSet::kLatin9},   {"l9", CharSet::kLatin9},
  };
  for (const Name& n : kNames)
    if (key == n.key) return n.set;
  return CharSet::kAscii;
}

// A name that gives its codeset is taken at its word (no locale data is loaded, and
// it need not be installed); one without ("en_US") has the installed locale's own.
CharSet LocaleCharSet() {
  std::string_view name = LocaleNameOfEnvironment();
  std::string_view codeset = CodesetOfLocaleName(name);
  if (!codeset.empty()) return CharSetFromCodeset(codeset);
  // The environment's locale is loaded only here, because nl_langinfo describes the locale in
  // force.
  if (name == "C" || name == "POSIX" || !std::setlocale(LC_CTYPE, "")) return CharSet::kAscii;
  CharSet set = CharSetFromCodeset(nl_langinfo(CODESET));
  // Puts LC_CTYPE back to "C" once the codeset has been read, so the lookup leaves no other
  // character rules in force.
  std::setlocale(LC_CTYPE, "C");
  return set;
}

const std::string& GlyphBytes(CharSet set, unsigned char byte) {
  using Glyphs = std::array<std::string, 256>;
  // Built on the first call and kept until exit, so the returned references stay valid.
  static const std::array<Glyphs, kSingleByteSets> tables = [] {
    std::array<Glyphs, kSingleByteSets> t;
    for (int s = 0; s < kSingleByteSets; ++s)
      for (int b = 0; b < 256; ++b) t[s][b] = std::string(1, static_cast<char>(kGlyphBytes[s][b]));
    return t;
  }();
  if (set == CharSet::kUtf8) return Cp437Utf8(byte);
  return tables[Row(set)][byte];
}

void TypedBytesToUtf8(CharSet set, const unsigned char* bytes, size_t n, std::string& out) {
  if (set == CharSet::kUtf8) {
    out.append(reinterpret_cast<const char*>(bytes), n);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    unsigned char b = bytes[i];
    // ASCII is the same in every set; past this test, b - 0x80 lies in 0 to 127.
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else if (set == CharSet::kCp437) {
      // Must come before the table lookup: kCp437 is row 3, and kTypedCodePoints has only rows 0
      // to 2.
      out += Cp437Utf8(b);
    } else if (char32_t cp = kTypedCodePoints[Row(set)][b - 0x80]) {
      AppendUtf8Bytes(out, cp);
    }
  }
}
