// The checksum of a stream: eight lanes, each taking every eighth 8-byte word of the
// bytes. A lane becomes the exclusive or of itself and the word, times an odd factor;
// each step is a bijection of the lane, so any change of a word changes its lane's
// value, and the lanes are folded together at the end. It tells a torn or cut-short
// file from a whole one at about the speed of a copy. A short run (a record's texts, a
// sector of a record) takes one value, and four lanes only for its longer runs.

#include "store/checksum.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr std::uint64_t kLaneFactor = 0x9E3779B97F4A7C15ull;
constexpr size_t kStripe = sizeof(StreamChecksum::pending);

std::uint64_t Rotate(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// An 8-byte word as little-endian, in one load where the machine is so.
std::uint64_t LittleEndianWord(const unsigned char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    word = ((word & 0x00000000FFFFFFFFull) << 32) | (word >> 32);
    word = ((word & 0x0000FFFF0000FFFFull) << 16) | ((word >> 16) & 0x0000FFFF0000FFFFull);
    word = ((word & 0x00FF00FF00FF00FFull) << 8) | ((word >> 8) & 0x00FF00FF00FF00FFull);
  }
  return word;
}

void TakeStripe(StreamChecksum& c, const unsigned char* stripe) {
  for (int i = 0; i < 8; ++i) c.lanes[i] = (c.lanes[i] ^ LittleEndianWord(stripe + 8 * i)) * kLaneFactor;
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

std::uint64_t StreamChecksumOf(const void* data, size_t size) {
  StreamChecksum c;
  ChecksumAdd(c, data, size);
  return ChecksumValue(c);
}

namespace {

std::uint32_t LittleEndianHalf(const unsigned char* at) {
  std::uint32_t half;
  std::memcpy(&half, at, sizeof half);
  if constexpr (std::endian::native == std::endian::big)
    half = (half >> 24) | ((half >> 8) & 0xFF00u) | ((half << 8) & 0xFF0000u) | (half << 24);
  return half;
}

// The last 1 to 7 bytes as a little-endian word, zeros above them: two loads that may
// overlap (the bytes in both land on the same bits), or three single bytes.
std::uint64_t TailWord(const unsigned char* bytes, size_t size) {
  if (size >= 4)
    return LittleEndianHalf(bytes) | (std::uint64_t{LittleEndianHalf(bytes + size - 4)} << (8 * (size - 4)));
  return std::uint64_t{bytes[0]} | (std::uint64_t{bytes[size / 2]} << (8 * (size / 2))) |
         (std::uint64_t{bytes[size - 1]} << (8 * (size - 1)));
}

}  // namespace

std::uint64_t ChecksumOf(const void* data, size_t size) {
  // Words one after the other into one value, each step a bijection of it, the length
  // folded in first; a run of 64 bytes or more goes four lanes at a time first, so
  // that the multiplications overlap.
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  std::uint64_t value = (static_cast<std::uint64_t>(size) + 1) * kLaneFactor;
  if (size >= 64) {
    std::uint64_t lanes[4] = {value, 1, 2, 3};
    for (; size >= 32; bytes += 32, size -= 32)
      for (int i = 0; i < 4; ++i) lanes[i] = Rotate((lanes[i] ^ LittleEndianWord(bytes + 8 * i)) * kLaneFactor, 27);
    value = lanes[0];
    for (int i = 1; i < 4; ++i) value = Rotate(value ^ lanes[i], 31) * kLaneFactor;
  }
  for (; size >= 8; bytes += 8, size -= 8) value = Rotate((value ^ LittleEndianWord(bytes)) * kLaneFactor, 27);
  if (size > 0) value = Rotate((value ^ TailWord(bytes, size)) * kLaneFactor, 27);
  value = (value ^ (value >> 31)) * kLaneFactor;
  return value ^ (value >> 29);
}
