// The one way a failed guarded operation ends a program: the run-time error report.
#pragma once

#include <source_location>

#include "console/text.h"

// The call site of a guarded operation, named in the run-time error report.
using Here = std::source_location;

// The PC's error numbers, as the report gives them.
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorPathNotFound = 3;
constexpr int kErrorTooManyOpenFiles = 4;
constexpr int kErrorAccessDenied = 5;
constexpr int kErrorInvalidHandle = 6;
constexpr int kErrorShortRead = 100;   // a read that gives less than a whole record
constexpr int kErrorShortWrite = 101;  // a write the medium cannot take whole (disk full)
constexpr int kErrorFileNotOpen = 103;
constexpr int kErrorWriteProtected = 150;  // 150 + the critical error's code
constexpr int kErrorGeneralFailure = 162;

// "Runtime error NNN at SSSS:OOOO." where SSSS names the source file and OOOO the line.
std::string RunTimeErrorText(int number, const Here& where);
// Shows the report on standard output and ends the program with the number as status.
[[noreturn]] void RunTimeError(int number, const Here& where = Here::current());
// Not the system's: the file services' refusal of a link another account made (one
// whose owner is neither the running user nor the folder's), as an errno. The PC's
// number for it is access denied.
constexpr int kErrnoForeignLink = 0x10000;

// The PC error number for a failed system call's errno.
int ErrorNumberFromErrno(int err);
// What the commands without screens say of a failed system call: the C library's
// words and the PC's number, "Permission denied (DOS error 5)"; a fault of no device
// (EEXIST, EINVAL, EXDEV, ENOTEMPTY) only in the C library's words, since the number the
// PC gives such a call, its general failure, would tell something false.
std::string FaultWords(int err);
