// The line reader: lines handed out as views into one buffer that is refilled as the
// reading goes on.

#include "editor/text_lines.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kReadRoom = 64 * 1024;

// Moves the bytes not yet handed out to the front and reads more after them. False
// once the source has ended or failed.
bool Refill(LineReader& r) {
  if (r.source_ended) return false;
  if (r.begin > 0) {
    std::memmove(r.buffer.data(), r.buffer.data() + r.begin, r.end - r.begin);
    r.end -= r.begin;
    r.begin = 0;
  }
  long n;
  do {
    n = r.read(r.buffer.data() + r.end, r.buffer.size() - r.end);
  } while (n < 0 && errno == EINTR);
  if (n < 0) r.err = errno ? errno : EIO;
  if (n <= 0) {
    r.source_ended = true;
    return false;
  }
  r.end += static_cast<size_t>(n);
  return true;
}

}  // namespace

LineReader StartLines(ReadSome read) {
  LineReader r;
  r.read = std::move(read);
  r.buffer.resize(kLongestLine + kReadRoom);
  return r;
}

LineOutcome NextLine(LineReader& r, std::string_view& line) {
  for (;;) {
    const char* start = r.buffer.data() + r.begin;
    const void* feed = std::memchr(start, '\n', r.end - r.begin);
    if (feed) {
      const size_t length = static_cast<size_t>(static_cast<const char*>(feed) - start);
      r.begin += length + 1;
      if (r.skipping) {  // the end of a line too long, already told
        r.skipping = false;
        continue;
      }
      ++r.number;
      line = std::string_view(start, length);
      return LineOutcome::kLine;
    }
    if (r.skipping) {  // still inside the line too long: its bytes go
      r.begin = r.end;
    } else if (r.end - r.begin > kLongestLine) {
      r.skipping = true;
      r.begin = r.end;
      ++r.number;
      return LineOutcome::kTooLong;
    }
    if (!Refill(r)) {
      if (r.err) return LineOutcome::kFailed;
      if (r.skipping || r.begin == r.end) return LineOutcome::kEnd;
      ++r.number;  // the last line, with no line feed after it
      line = std::string_view(r.buffer.data() + r.begin, r.end - r.begin);
      r.begin = r.end;
      return LineOutcome::kLine;
    }
  }
}
