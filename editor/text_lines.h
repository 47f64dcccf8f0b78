// A text read line by line in a buffer of fixed size, whatever the text holds: a line
// longer than kLongestLine is told as such instead of being kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

// No line of the text form comes near this; a longer one is a fault of its own.
constexpr size_t kLongestLine = 64 * 1024;

// Where the bytes come from: fills `into` with up to `room` bytes; gives how many, 0 at
// the end, or -1 with errno on a failure.
using ReadSome = std::function<long(char* into, size_t room)>;

struct LineReader {
  ReadSome read;
  std::vector<char> buffer;   // kLongestLine and a read's room
  size_t begin = 0, end = 0;  // the bytes not yet handed out
  bool source_ended = false;
  bool skipping = false;  // inside a line too long to keep
  int err = 0;
  std::int64_t number = 0;  // of the line handed out last, counted from 1
};

enum class LineOutcome {
  kLine,     // `line` is the next line, without its line feed
  kTooLong,  // the next line is longer than kLongestLine; its bytes are passed over
  kEnd,      // no more lines
  kFailed,   // the source failed: `err`
};

LineReader StartLines(ReadSome read);
// The next line; `line` stays valid until the next call.
LineOutcome NextLine(LineReader& reader, std::string_view& line);
