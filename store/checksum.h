// The checksum the file services keep their own files with, and compare records by:
// of any bytes, taken in part after part, with one value on every machine.
#pragma once

#include <cstddef>
#include <cstdint>

// A change of the bytes changes the value, all but certainly (a torn or cut-short
// file, a record changed since it was read). Words are read little-endian, so a
// value stored on one machine holds on another of the other byte order.
struct StreamChecksum {
  std::uint64_t lanes[8] = {};
  unsigned char pending[64] = {};  // bytes not yet taken in
  size_t pending_size = 0;
  std::uint64_t total = 0;
};
void ChecksumAdd(StreamChecksum& c, const void* data, size_t size);
std::uint64_t ChecksumValue(const StreamChecksum& c);

// The stream's checksum of one run of bytes taken at once.
std::uint64_t StreamChecksumOf(const void* data, size_t size);

// The checksum of one short run of bytes (a record's texts, a sector of a record):
// another value than the stream's, quicker for a few hundred bytes.
std::uint64_t ChecksumOf(const void* data, size_t size);

// Numbers as the file services store them: little-endian, `bytes` of them.
void PutLittleEndian(unsigned char* at, std::uint64_t value, int bytes);
std::uint64_t GetLittleEndian(const unsigned char* at, int bytes);
