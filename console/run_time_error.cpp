// The run-time error report's text and the PC error numbers for system errors.

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <string_view>

#include "console/services.h"

// The source file's base name folded into 16 bits, so a place names one file.
static unsigned FileSegment(std::string_view path) {
  size_t slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::uint32_t h = 2166136261u;
  for (unsigned char ch : path) h = (h ^ ch) * 16777619u;
  return (h ^ (h >> 16)) & 0xFFFF;
}

Text RunTimeErrorText(int number, const Here& where) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", number % 1000,
                FileSegment(where.file_name()), static_cast<unsigned>(where.line()) & 0xFFFF);
  return text;
}

int ErrorNumberFromErrno(int err) {
  switch (err) {
    case ENOENT: return 2;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EISDIR: case ETXTBSY: case EBUSY: return 5;
    case EBADF: return 6;
    case ENOSPC: case EDQUOT: case EFBIG: return 101;
    case EROFS: return 150;
    case EIO: return 162;
    default: return 162;  // any other failure of the device: "general failure"
  }
}
