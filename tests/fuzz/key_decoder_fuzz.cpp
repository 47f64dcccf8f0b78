// The key decoder fed any byte stream in any slices: every value it gives is a key
// the programs know, the slicing never changes what comes out, and after the wait
// for a lone Esc runs out it is back in step with the next key.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/keys/key_decoder.h"

namespace {

// What the console may have told the decoder: the answers it awaits, the keyboard
// protocol on. Taken from the input's first byte, the same for every decoding.
KeyDecoder g_start;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void RequireKnown(const std::vector<KeyEvent>& events) {
  for (const KeyEvent& k : events) Require(IsKnownKeyEvent(k), "a key value outside the key set");
}

std::vector<KeyEvent> DecodeWhole(const std::vector<unsigned char>& stream) {
  KeyDecoder d = g_start;
  std::vector<KeyEvent> out;
  DecodeKeyBytes(d, stream.data(), stream.size(), out);
  return out;
}

// The same stream in slices whose sizes come from `slices`, with no pause between
// them: a terminal's bytes may arrive split anywhere.
std::vector<KeyEvent> DecodeSliced(const std::vector<unsigned char>& stream, const std::vector<unsigned char>& slices) {
  KeyDecoder d = g_start;
  std::vector<KeyEvent> out;
  size_t at = 0, k = 0;
  while (at < stream.size()) {
    size_t n = slices.empty() ? 1 : 1 + slices[k++ % slices.size()] % 8;
    n = std::min(n, stream.size() - at);
    DecodeKeyBytes(d, stream.data() + at, n, out);
    at += n;
  }
  return out;
}

// Slices with the wait for more running out between some of them, as when the
// typist pauses: a different stream of keys, but still only known ones, and a
// plain key right after a time-out comes out as itself.
void DecodeWithPauses(const std::vector<unsigned char>& stream, const std::vector<unsigned char>& slices) {
  KeyDecoder d = g_start;
  std::vector<KeyEvent> out;
  size_t at = 0, k = 0;
  while (at < stream.size()) {
    unsigned char s = slices.empty() ? 0 : slices[k++ % slices.size()];
    size_t n = std::min<size_t>(1 + s % 8, stream.size() - at);
    DecodeKeyBytes(d, stream.data() + at, n, out);
    at += n;
    if (s & 0x80) DecoderTimeOut(d, out);
  }
  DecoderTimeOut(d, out);
  Require(!DecoderWaiting(d), "still waiting after the time-out");
  RequireKnown(out);

  std::vector<KeyEvent> after;
  const unsigned char x = 'x';
  DecodeKeyBytes(d, &x, 1, after);
  Require(after.size() == 1 && after[0] == KeyEvent{'x', 0}, "out of step after a time-out");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  const unsigned char told = fdp.ConsumeIntegral<unsigned char>();
  g_start = KeyDecoder{};
  g_start.progressive_keys = told & 1;
  g_start.expect_capability_answer = told & 2;
  g_start.expect_cursor_report = (told >> 2) & 3;
  std::vector<unsigned char> slices = fdp.ConsumeBytes<unsigned char>(fdp.ConsumeIntegralInRange<size_t>(0, 16));
  std::vector<unsigned char> stream = fdp.ConsumeRemainingBytes<unsigned char>();

  std::vector<KeyEvent> whole = DecodeWhole(stream);
  RequireKnown(whole);
  Require(whole.size() <= stream.size(), "more keys than bytes");
  Require(DecodeSliced(stream, slices) == whole, "slicing changed the keys");
  DecodeWithPauses(stream, slices);
  return 0;
}
