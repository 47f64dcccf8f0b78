// The checksum: eight lanes, each taking every eighth 8-byte word of the bytes. A
// lane becomes the exclusive or of itself and the word, times an odd factor; each
// step is a bijection of the lane, so any change of a word changes its lane's value,
// and the lanes are folded together at the end. It tells a torn or cut-short file
// from a whole one at about the speed of a copy.

#include "console/files/checksum.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint64_t kLaneFactor = 0x9E3779B97F4A7C15ull;
constexpr size_t kStripe = sizeof(StreamChecksum::pending);

std::uint64_t Rotate(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

void TakeStripe(StreamChecksum& c, const unsigned char* stripe) {
  for (int i = 0; i < 8; ++i) c.lanes[i] = (c.lanes[i] ^ GetLittleEndian(stripe + 8 * i, 8)) * kLaneFactor;
}

}  // namespace

void PutLittleEndian(unsigned char* at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t GetLittleEndian(const unsigned char* at, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

void ChecksumAdd(StreamChecksum& c, const void* data, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  c.total += size;
  if (c.pending_size > 0) {
    const size_t take = std::min(size, kStripe - c.pending_size);
    std::memcpy(c.pending + c.pending_size, bytes, take);
    c.pending_size += take;
    bytes += take;
    size -= take;
    if (c.pending_size < kStripe) return;
    TakeStripe(c, c.pending);
    c.pending_size = 0;
  }
  for (; size >= kStripe; bytes += kStripe, size -= kStripe) TakeStripe(c, bytes);
  if (size > 0) std::memcpy(c.pending, bytes, size);
  c.pending_size = size;
}

std::uint64_t ChecksumValue(const StreamChecksum& c) {
  StreamChecksum last = c;
  unsigned char stripe[kStripe] = {};
  std::memcpy(stripe, last.pending, last.pending_size);
  TakeStripe(last, stripe);
  std::uint64_t value = (last.total + 1) * kLaneFactor;
  for (std::uint64_t lane : last.lanes) value = Rotate(value ^ lane, 27) * kLaneFactor;
  return value ^ (value >> 31);
}

std::uint64_t ChecksumOf(const void* data, size_t size) {
  StreamChecksum c;
  ChecksumAdd(c, data, size);
  return ChecksumValue(c);
}
