// The run-time error report: its text, the PC error numbers for system errors, and the end.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "console/run_time_error.h"

#include "console/console_state.h"

// The source file's base name folded into 16 bits, so a place names one file.
static unsigned FileSegment(std::string_view path) {
  size_t slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::uint32_t h = 2166136261u;
  for (unsigned char ch : path) h = (h ^ ch) * 16777619u;
  return (h ^ (h >> 16)) & 0xFFFF;
}

std::string RunTimeErrorText(int number, const Here& where) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", number % 1000,
                FileSegment(where.file_name()), static_cast<unsigned>(where.line()) & 0xFFFF);
  return text;
}

int ErrorNumberFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case kErrnoForeignLink:
      return kErrorAccessDenied;
    case EBADF:
      return kErrorInvalidHandle;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrorShortWrite;
    case EROFS:
      return kErrorWriteProtected;
    default:
      return kErrorGeneralFailure;  // EIO and any other failure of the device
  }
}

std::string FaultWords(int err) {
  const int number = ErrorNumberFromErrno(err);
  const std::string words = err == kErrnoForeignLink ? "a link another account made" : std::strerror(err);
  // No device failed for these: "general failure" would tell the user something false.
  if (err == EEXIST || err == EINVAL || err == EXDEV || err == ENOTEMPTY) return words;
  return words + " (DOS error " + std::to_string(number) + ")";
}

void RunTimeError(int number, const Here& where) { EndProgramWithReport(number, RunTimeErrorText(number, where)); }
