// Text files: lines ended by CR LF, appended where DOS stops reading or written to a
// file made anew; whole files read, replaced all or nothing, and erased. Each failure
// is a run-time error.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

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

// ---- Opening ------------------------------------------------------------------------

std::string KindOfNonFile(const std::string& path) {
  const FileKind kind = KindOfName(path);
  return kind == FileKind::kFile || kind == FileKind::kNothing ? "" : KindWords(kind);
}

// Opens `path` when it is a regular file, at once: a FIFO, a device or a directory is
// refused with EACCES (DOS's access denied) before its opening, or a read of it, could
// keep the program waiting; so is a file with no write bit opened for writing.
static int OpenRegular(const std::string& path, int flags, int& fd, mode_t new_mode = 0666) {
  FileKind found = FileKind::kNothing;
  return OpenUserFile(path, {.flags = flags, .mode = new_mode}, fd, found);
}

mode_t ModeForNewFileIn(const std::string& path) {
  PlacedName placed;
  struct stat folder;
  if (PlaceName(path, Links::kRefused, placed) != 0 || ::fstat(placed.folder, &folder) != 0) return 0666;
  return folder.st_mode & 0666;
}

// ---- Reading ------------------------------------------------------------------------

// The bytes of an open regular file. 0 or the errno.
static int ReadWhole(int fd, std::string& bytes) {
  struct stat st;
  bytes.clear();
  if (::fstat(fd, &st) != 0) return errno;
  bytes.resize(static_cast<size_t>(st.st_size));
  int err = 0;
  bytes.resize(ReadAt(fd, bytes.data(), bytes.size(), 0, err));
  return err;
}

int TryReadTextFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  int fd = -1;
  if (int err = OpenRegular(path, O_RDONLY, fd)) return err;
  const int err = ReadWhole(fd, bytes);
  CloseQuietly(fd);
  return err;
}

std::string ReadTextFile(const std::string& path, const Here& where) {
  std::string bytes;
  if (int err = TryReadTextFile(path, bytes)) RunTimeError(ErrorNumberFromErrno(err), where);
  return bytes;
}

// ---- Appending and creating ---------------------------------------------------------

TextFile::~TextFile() { CloseQuietly(fd); }

// The file is cut where the appended lines go, and a last line without its end gets
// one. The search and the cut report nothing of their own: a file that cannot be read
// or cut takes the lines after its last byte.
static void TakeAppendPoint(TextFile& f) {
  std::string bytes;
  if (ReadWhole(f.fd, bytes) != 0) return;
  AppendPoint point = FindAppendPoint(bytes);
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  if (point.offset < size && ::ftruncate(f.fd, static_cast<off_t>(point.offset)) != 0)
    point = {size, LineEndAfter(bytes, size)};
  f.pending = point.line_end;
}

static int OpenForAppend(TextFile& f, const std::string& path) {
  CloseQuietly(f.fd);
  f.pending.clear();
  f.append_from = -1;
  // A file with no write bit is refused here, before the cut: it stays as it is.
  if (int err = OpenRegular(path, O_RDWR, f.fd)) return err;
  TakeAppendPoint(f);
  struct stat st;
  if (::fstat(f.fd, &st) != 0) {
    const int err = errno;
    CloseQuietly(f.fd);
    return err;
  }
  f.append_from = f.end = st.st_size;
  return 0;
}

void OpenTextForAppend(TextFile& f, const std::string& path, const Here& where) {
  if (int err = OpenForAppend(f, path)) RunTimeError(ErrorNumberFromErrno(err), where);
}

// Emptying comes after the opening, so a read-only file is refused before it; a file
// the opening makes is new and is not refused, whatever the umask gives it.
static int OpenForCreate(TextFile& f, const std::string& path, mode_t new_mode) {
  CloseQuietly(f.fd);
  f.pending.clear();
  f.append_from = -1;
  f.end = 0;
  if (int err = OpenRegular(path, O_WRONLY | O_CREAT, f.fd, new_mode)) return err;
  if (::ftruncate(f.fd, 0) != 0) {
    const int err = errno;
    CloseQuietly(f.fd);
    return err;
  }
  return 0;
}

void CreateTextFile(TextFile& f, const std::string& path, mode_t new_mode, const Here& where) {
  if (int err = OpenForCreate(f, path, new_mode)) RunTimeError(ErrorNumberFromErrno(err), where);
}

// Lines that reach the disk only in part would leave a cut line at the end of a list
// another program reads: the file goes back to where the append began.
static int Flush(TextFile& f) {
  int err = 0;
  WriteAt(f.fd, f.pending.data(), f.pending.size(), static_cast<off_t>(f.end), err);
  if (err) {
    if (f.append_from >= 0) (void)!::ftruncate(f.fd, static_cast<off_t>(f.append_from));
    return err;
  }
  f.end += static_cast<std::int64_t>(f.pending.size());
  f.pending.clear();
  return 0;
}

void WriteTextLine(TextFile& f, const std::string& text, const Here& where) {
  RequireOpen(f.fd, where);
  f.pending += text;
  f.pending += "\r\n";
}

static int Close(TextFile& f) {
  int err = Flush(f);
  if (!err) err = ForceFile(f.fd);
  CloseQuietly(f.fd);
  return err;
}

void CloseTextFile(TextFile& f, const Here& where) {
  RequireOpen(f.fd, where);
  if (int err = Close(f)) RunTimeError(ErrorNumberFromErrno(err), where);  // a disk that is full gives 101
}

static int WriteLines(TextFile& f, int opened, const std::vector<std::string>& lines) {
  if (opened) return opened;
  for (const std::string& line : lines) f.pending += line + "\r\n";
  return Close(f);
}

int TryAppendTextLines(const std::string& path, const std::vector<std::string>& lines) {
  TextFile f;
  return WriteLines(f, OpenForAppend(f, path), lines);
}

int TryCreateTextFile(const std::string& path, const std::vector<std::string>& lines, mode_t new_mode) {
  TextFile f;
  return WriteLines(f, OpenForCreate(f, path, new_mode), lines);
}

// ---- Replacing and erasing ----------------------------------------------------------

int PrepareFileReplacement(FileReplacement& r, const std::string& path, std::string_view bytes, bool may_create,
                           mode_t new_mode) {
  int err = BeginFileReplacement(r, path, may_create, new_mode);
  if (err) return err;
  WriteAt(r.fd, bytes.data(), bytes.size(), 0, err);
  if (err) AbandonFileReplacement(r);
  return err;
}

int TryReplaceTextFile(const std::string& path, std::string_view bytes) {
  FileReplacement r;
  int err = PrepareFileReplacement(r, path, bytes, false);
  if (!err) err = FinishFileReplacement(r);
  return err;  // on a failure the old file stays as it was
}

void ReplaceTextFile(const std::string& path, std::string_view bytes, const Here& where) {
  if (int err = TryReplaceTextFile(path, bytes)) RunTimeError(ErrorNumberFromErrno(err), where);
}

int CheckWritable(const std::string& path) {
  PlacedName placed;
  const int err = PlaceName(path, Links::kFollowed, placed);
  if (err == kErrnoForeignLink) return err;
  return !err && placed.there && ReadOnlyFile(placed.st) ? EACCES : 0;
}

// The folder a placed name lies in takes new names and lets old ones go. 0 or the errno.
static int FolderTakesChanges(const PlacedName& placed) {
  return ::faccessat(placed.folder, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// The new file goes where the name leads (behind a link the rule follows).
int CheckCanBeMade(const std::string& path) {
  if (int err = CheckWritable(path)) return err;
  if (!KindOfNonFile(path).empty()) return EACCES;
  PlacedName placed;
  if (int err = PlaceName(path, Links::kFollowed, placed)) return err;
  return FolderTakesChanges(placed);
}

// DOS erases no read-only file; a link is no file of DOS's and goes whatever it names.
// The name goes from its folder, so a folder that may not be changed keeps it, and so
// does a sticky one (as /tmp) for somebody else's file. Nothing there is no failure.
int CheckErasable(const std::string& path) {
  PlacedName placed;
  if (PlaceName(path, Links::kRefused, placed) != 0 || !placed.there) return 0;
  if (ReadOnlyFile(placed.st)) return EACCES;
  struct stat dir;
  if (::fstat(placed.folder, &dir) != 0) return errno;
  if (int err = FolderTakesChanges(placed)) return err;
  const uid_t me = ::geteuid();
  if ((dir.st_mode & S_ISVTX) && me != 0 && me != placed.st.st_uid && me != dir.st_uid) return EACCES;
  return 0;
}

void RequireErasable(const std::string& path, const Here& where) {
  if (int err = CheckErasable(path)) RunTimeError(ErrorNumberFromErrno(err), where);
}

int TryEraseFile(const std::string& path) {
  PlacedName placed;
  if (int err = PlaceName(path, Links::kRefused, placed)) return err;
  if (!placed.there) return ENOENT;
  if (ReadOnlyFile(placed.st)) return EACCES;
  if (::unlinkat(placed.folder, placed.name.c_str(), 0) != 0) return errno;
  int folder = -1;
  if (int err = OpenPlacedFolder(placed, folder)) return err;
  const int err = ForceFile(folder);
  ::close(folder);
  return err;
}

void EraseFile(const std::string& path, const Here& where) {
  if (int err = TryEraseFile(path)) RunTimeError(ErrorNumberFromErrno(err), where);
}
