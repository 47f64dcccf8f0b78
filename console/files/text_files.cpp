// Text files: lines ended by CR LF, appended where DOS stops reading or written to a
// file made anew; whole files read, replaced all or nothing, and erased. Each failure
// is a run-time error.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "console/files/file_access.h"
#include "console/files/file_services.h"

// ---- Where DOS stops reading ----------------------------------------------------------

constexpr char kEndOfFileMark = 0x1A;
// The part of a file the PC's append searches for the mark.
constexpr std::int64_t kTailBytes = 128;

// What editors and copy leave after the mark: nothing DOS could read.
static bool IsPadding(char c) { return c == kEndOfFileMark || c == '\0' || c == ' ' || c == '\r' || c == '\n'; }

EndOfFileMark FindEndOfFileMark(std::string_view bytes) {
  EndOfFileMark mark;
  size_t at = bytes.find(kEndOfFileMark);
  if (at == std::string_view::npos) return mark;
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  mark.offset = static_cast<std::int64_t>(at);
  if (mark.offset >= size - kTailBytes) {
    mark.kind = EndOfFileMark::Kind::kInTail;
  } else {
    std::string_view after = bytes.substr(at + 1);
    bool padding_only = std::all_of(after.begin(), after.end(), IsPadding);
    mark.kind = padding_only ? EndOfFileMark::Kind::kBeforePadding : EndOfFileMark::Kind::kBeforeText;
  }
  return mark;
}

// The line end that must come before a new line after the first `length` bytes: a
// last line without one would be joined to it.
static const char* LineEndAfter(std::string_view bytes, std::int64_t length) {
  if (length == 0) return "";
  char last = bytes[static_cast<size_t>(length - 1)];
  if (last == '\n') return "";
  return last == '\r' ? "\n" : "\r\n";
}

AppendPoint FindAppendPoint(std::string_view bytes) {
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  AppendPoint point;
  point.offset = size;
  EndOfFileMark mark = FindEndOfFileMark(bytes);
  if (mark.kind == EndOfFileMark::Kind::kInTail || mark.kind == EndOfFileMark::Kind::kBeforePadding) {
    point.offset = mark.offset;
  } else if (mark.kind == EndOfFileMark::Kind::kBeforeText) {
    // Text that DOS never reads follows the mark: the PC's own rule, a Ctrl-Z among
    // the last 128 bytes, is all that is left to go by.
    std::int64_t tail = std::max<std::int64_t>(0, size - kTailBytes);
    size_t at = bytes.find(kEndOfFileMark, static_cast<size_t>(tail));
    if (at != std::string_view::npos) point.offset = static_cast<std::int64_t>(at);
  }
  point.line_end = LineEndAfter(bytes, point.offset);
  return point;
}

// ---- Reading ------------------------------------------------------------------------

// The bytes of an open file, when it is a regular one (a device may never end).
static bool ReadWhole(int fd, std::string& bytes) {
  struct stat st;
  bytes.clear();
  if (::fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return true;
  bytes.resize(static_cast<size_t>(st.st_size));
  int err = 0;
  bytes.resize(ReadAt(fd, bytes.data(), bytes.size(), 0, err));
  errno = err;
  return err == 0;
}

std::string ReadTextFile(const Text& path, const Here& where) {
  if (!ValidPath(path)) RunTimeError(kErrorFileNotFound, where);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) FailWithErrno(where);
  std::string bytes;
  bool read = ReadWhole(fd, bytes);
  int err = errno;
  CloseQuietly(fd);
  if (!read) RunTimeError(ErrorNumberFromErrno(err), where);
  return bytes;
}

// ---- Appending and creating ---------------------------------------------------------

TextFile::~TextFile() { CloseQuietly(fd); }

static void OpenText(TextFile& f, const Text& path, int flags, const Here& where) {
  CloseQuietly(f.fd);
  f.pending.clear();
  f.append_from = -1;
  if (!ValidPath(path)) RunTimeError(kErrorFileNotFound, where);
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) FailWithErrno(where);
  f.fd = fd;
}

// The file is cut where the appended lines go, and a last line without its end gets
// one. The search and the cut report nothing of their own: a file that cannot be read
// or cut takes the lines after its last byte.
static void TakeAppendPoint(TextFile& f) {
  std::string bytes;
  if (!ReadWhole(f.fd, bytes)) return;
  AppendPoint point = FindAppendPoint(bytes);
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  if (point.offset < size && ::ftruncate(f.fd, static_cast<off_t>(point.offset)) != 0)
    point = {size, LineEndAfter(bytes, size)};
  f.pending = point.line_end;
}

void OpenTextForAppend(TextFile& f, const Text& path, const Here& where) {
  OpenText(f, path, O_RDWR, where);
  struct stat st;
  if (::fstat(f.fd, &st) == 0 && ReadOnlyFile(st)) {
    CloseQuietly(f.fd);
    RunTimeError(kErrorAccessDenied, where);  // before the cut: the file stays as it is
  }
  TakeAppendPoint(f);
  off_t end = ::lseek(f.fd, 0, SEEK_END);
  if (end >= 0) f.append_from = end;
}

// Emptying happens at the opening, so a read-only file is refused before it; a file
// the opening makes is new and is not refused, whatever the umask gives it.
void CreateTextFile(TextFile& f, const Text& path, const Here& where) {
  CloseQuietly(f.fd);
  RequireWritable(path, where);
  OpenText(f, path, O_WRONLY | O_CREAT | O_TRUNC, where);
}

// Writes all of `bytes` at the file's position; 0, or the errno of the failure.
static int WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;  // a write that takes nothing: the medium is full
    done += static_cast<size_t>(n);
  }
  return 0;
}

static void Flush(TextFile& f, const Here& where) {
  if (int err = WriteAll(f.fd, f.pending)) {
    // Lines that reach the disk only in part would leave a cut line at the end of a
    // list another program reads: the file goes back to where the append began.
    if (f.append_from >= 0) (void)!::ftruncate(f.fd, static_cast<off_t>(f.append_from));
    RunTimeError(ErrorNumberFromErrno(err), where);  // a disk that is full gives 101
  }
  f.pending.clear();
}

void WriteTextLine(TextFile& f, const Text& text, const Here& where) {
  RequireOpen(f.fd, where);
  f.pending += text;
  f.pending += "\r\n";
}

void CloseTextFile(TextFile& f, const Here& where) {
  RequireOpen(f.fd, where);
  Flush(f, where);
  if (int err = ForceFile(f.fd)) RunTimeError(ErrorNumberFromErrno(err), where);
  CloseQuietly(f.fd);
}

// ---- Replacing and erasing ----------------------------------------------------------

void ReplaceTextFile(const Text& path, std::string_view bytes, const Here& where) {
  FileReplacement r;
  int err = BeginFileReplacement(r, path, false);
  if (!err && (err = WriteAll(r.fd, bytes))) AbandonFileReplacement(r);
  if (!err) err = FinishFileReplacement(r);
  if (err) RunTimeError(ErrorNumberFromErrno(err), where);  // the old file stays as it was
}

void RequireWritable(const Text& path, const Here& where) {
  struct stat st;
  if (ValidPath(path) && ::stat(path.c_str(), &st) == 0 && ReadOnlyFile(st)) RunTimeError(kErrorAccessDenied, where);
}

// DOS erases no read-only file; a link is no file of DOS's and goes whatever it names.
// The name goes from its folder, so a folder that may not be changed keeps it, and so
// does a sticky one (as /tmp) for somebody else's file. Nothing there is no failure.
void RequireErasable(const Text& path, const Here& where) {
  struct stat st;
  if (!ValidPath(path) || ::lstat(path.c_str(), &st) != 0) return;
  if (ReadOnlyFile(st)) RunTimeError(kErrorAccessDenied, where);
  const Text folder = DirectoryOf(path);
  struct stat dir;
  if (::stat(folder.c_str(), &dir) != 0) FailWithErrno(where);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) FailWithErrno(where);
  const uid_t me = ::geteuid();
  if ((dir.st_mode & S_ISVTX) && me != 0 && me != st.st_uid && me != dir.st_uid)
    RunTimeError(kErrorAccessDenied, where);
}

void EraseFile(const Text& path, const Here& where) {
  if (!ValidPath(path)) RunTimeError(kErrorFileNotFound, where);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) FailWithErrno(where);
  if (ReadOnlyFile(st)) RunTimeError(kErrorAccessDenied, where);
  if (::unlink(path.c_str()) != 0) FailWithErrno(where);
  if (int err = ForceDirectoryOf(path)) RunTimeError(ErrorNumberFromErrno(err), where);
}
