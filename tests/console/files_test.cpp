// File services: the presence test, the append rules, record files, run-time errors.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>

#include "console/console_services.h"
#include "console/files/file_services.h"
#include "console/run_time_error.h"
#include "store/record_file.h"
#include "tests/support/root_check.h"
#include "tests/support/scripted_io.h"

namespace {

// Runs the file services against real files: presence, appending, replacing, erasing, fixed-size
// records and the errors that end a program. The fixture gives each test a scratch folder, to
// which the relative names refer, and starts the console on a scripted terminal before the body
// runs. Calls expected to succeed are made directly. Calls expected to end the program go through
// RunUntilEnd, either directly or by way of StatusOf, which turns the ending into a number to
// compare. Cases that need fewer privileges or a size limit run in a child, and the parent then
// looks at what is left on disk.
struct Files : ::testing::Test {
  void SetUp() override { StartConsole(io); }
  ScratchDir dir;
  ScriptedIo io;
};

TEST_F(Files, FilePresent) {
  WriteFileBytes("plain", "x");
  WriteFileBytes(".hidden", "");
  WriteFileBytes("readonly", "x");
  ::chmod("readonly", 0444);
  ::mkdir("folder", 0755);
  ASSERT_EQ(::symlink("nowhere", "dangling"), 0);
  struct {
    std::string path;
    bool present;
  } cases[] = {
      {"plain", true},
      {".hidden", true},
      {"readonly", true},
      {"folder", false},
      {"missing", false},
      {"", false},
      {"dangling", false},
      {"./plain", true},
      {"PLAIN", false},
      {" plain", false},
      {std::string("plain\0x", 7), false},
      {"/dev/null", true},
  };
  for (const auto& c : cases) EXPECT_EQ(FilePresent(c.path), c.present) << c.path;
}

// ---- Appending ------------------------------------------------------------------

TEST(EndOfFileMark, WhereDosStopsReading) {
  using Kind = EndOfFileMark::Kind;
  // 200 bytes are more than the 128-byte tail, so a mark placed ahead of this text is outside it.
  const std::string text(200, 't');
  const struct {
    const char* name;
    std::string bytes;
    Kind kind;
    std::int64_t offset;
  } cases[] = {
      {"none", "mod1\r\n", Kind::kNone, -1},
      {"empty", "", Kind::kNone, -1},
      {"the last byte", "mod1\r\n\x1a", Kind::kInTail, 6},
      {"exactly 128 bytes from the end", "x\x1a" + std::string(127, 'y'), Kind::kInTail, 1},
      {"129 bytes from the end, padding after it", "x\x1a" + std::string(128, '\x1a'), Kind::kBeforePadding, 1},
      {"farther back, every kind of padding", "x\r\n\x1a" + std::string(150, ' ') + std::string(50, '\0') + "\r\n\x1a",
       Kind::kBeforePadding, 3},
      {"farther back, text after it", "x\x1a" + text, Kind::kBeforeText, 1},
      {"farther back, one tab after it", "x\x1a" + std::string(199, ' ') + "\t", Kind::kBeforeText, 1},
      {"the first mark counts, not one in the tail", "x\x1a" + text + "\x1a", Kind::kBeforeText, 1},
  };
  // The distance is the size less the mark's offset. With 127 bytes after it the mark is at 1 of
  // 129, so 128 from the end and in the tail; one byte more makes it 129, and what follows decides
  // the kind. Spaces, NULs, CR, LF and further marks are padding, while a tab already counts as
  // text.
  for (const auto& c : cases) {
    EndOfFileMark mark = FindEndOfFileMark(c.bytes);
    EXPECT_EQ(mark.kind, c.kind) << c.name;
    // The offset is that of the first mark, counted from 0, even when a later one lies in the
    // tail; -1 goes with kNone.
    EXPECT_EQ(mark.offset, c.offset) << c.name;
  }
}

// Each kind of mark leads to one way of appending: a mark in the tail, or one before padding only,
// is cut off with all that follows it, while a mark before text stays and the lines go after the
// last byte. In every case an unfinished last line is completed first.
TEST_F(Files, AppendGoesWhereDosStopsReadingAfterAWholeLine) {
  // The mark is 201 bytes from the end with text behind it, so nothing may be cut: cutting there
  // would lose the 200 bytes of text.
  const std::string far_back = "a\x1a" + std::string(200, 'b');
  // 206 bytes from the first mark to the end, all padding. After "old\r\n" the cut therefore falls
  // at offset 5, and the line end before it is kept, so no second one is added.
  const std::string padding = "\x1a\x1a\r\n  " + std::string(200, '\0');
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"empty file", "", "L1\r\nL2\r\n"},
      {"a last line without its end gets one", "old", "old\r\nL1\r\nL2\r\n"},
      {"a last line ended by LF alone", "old\n", "old\nL1\r\nL2\r\n"},
      {"a last line ended by a lone CR gets its LF", "old\r", "old\r\nL1\r\nL2\r\n"},
      {"ctrl-z as the last byte", "old\r\n\x1a", "old\r\nL1\r\nL2\r\n"},
      {"ctrl-z right after a line without its end", "old\x1a", "old\r\nL1\r\nL2\r\n"},
      {"bytes after a ctrl-z are cut too", "old\r\n\x1a junk\x1a more", "old\r\nL1\r\nL2\r\n"},
      {"ctrl-z exactly 128 bytes from the end", "x\x1a" + std::string(127, 'y'), "x\r\nL1\r\nL2\r\n"},
      {"ctrl-z farther back before padding only", "old\r\n" + padding, "old\r\nL1\r\nL2\r\n"},
      {"ctrl-z farther back before text: after the last byte", far_back, far_back + "\r\nL1\r\nL2\r\n"},
  };
  for (const auto& c : cases) {
    // The file is written anew for each case, so the result of one append is not the start of the
    // next.
    WriteFileBytes("list", c.before);
    TextFile f;
    OpenTextForAppend(f, "list");
    WriteTextLine(f, "L1");
    WriteTextLine(f, "L2");
    CloseTextFile(f);
    EXPECT_EQ(ReadFileBytes("list"), c.after) << c.name;
  }
}

// The lines go out at the close, together: a program ended before it leaves none.
TEST_F(Files, NothingOfAnAppendReachesTheFileBeforeTheClose) {
  // The mark is the last byte, so the opening has something to cut and the two effects, cut and
  // append, can be told apart.
  const std::string before = "old\r\n\x1a";
  WriteFileBytes("list", before);
  TextFile f;
  OpenTextForAppend(f, "list");
  // A long line is used because a short one could stay in a small buffer anyway; this one must be
  // held back whole as well.
  WriteTextLine(f, std::string(300, 'w'));
  WriteTextLine(f, "L2");
  // The opening itself shortens the file from 6 bytes to 5. A program that ends between here and
  // the close therefore loses the mark but no text.
  EXPECT_EQ(ReadFileBytes("list"), "old\r\n") << "only the cut";
  CloseTextFile(f);
  EXPECT_EQ(ReadFileBytes("list"), "old\r\n" + std::string(300, 'w') + "\r\nL2\r\n");
}

TEST_F(Files, LinesLongerThanTheBufferGoOutWhole) {
  WriteFileBytes("list", "");
  TextFile f;
  OpenTextForAppend(f, "list");
  // 300 characters and the line end must give 302 bytes, with nothing split, dropped or repeated
  // where a buffer fills.
  std::string long_line(300, 'w');
  WriteTextLine(f, long_line);
  CloseTextFile(f);
  EXPECT_EQ(ReadFileBytes("list"), long_line + "\r\n");
}

TEST_F(Files, CreateEmptiesAnExistingFile) {
  // The old contents are longer than the new line, 12 bytes against 4, so a file that was only
  // overwritten from its start would still show an old end.
  WriteFileBytes("marker", "old contents");
  TextFile f;
  CreateTextFile(f, "marker");
  WriteTextLine(f, "ok");
  CloseTextFile(f);
  EXPECT_EQ(ReadFileBytes("marker"), "ok\r\n");
}

// ---- Whole files ----------------------------------------------------------------------

// The entries of the current folder, so a test sees that no new file was left there.
std::set<std::string> FolderEntries() {
  std::set<std::string> names;
  // The iterator leaves out the entries for the folder itself and its parent but lists hidden
  // names, so a temporary file with a leading dot shows too.
  for (const auto& e : std::filesystem::directory_iterator(".")) names.insert(e.path().filename().string());
  return names;
}

// The body's end in a console of its own: the exit status, or 0 when it returned.
int StatusOf(const std::function<void()>& body) {
  // The body gets its own terminal, which keeps the report of an expected failure out of the
  // fixture's output.
  ScriptedIo child_io;
  StartConsole(child_io);
  int status = RunUntilEnd(body);
  // kReturned is a value of RunUntilEnd's own; turning it into 0 lets the tables write 0 for "no
  // failure" beside the error numbers.
  return status == kReturned ? 0 : status;
}

// A FIFO or a device is refused at once with error 5, before its opening (a FIFO with
// no writer) or its reading (a device that never ends) could keep the program waiting.
TEST_F(Files, ReadTextFileGivesTheWholeFileAndRefusesWhatIsNoFile) {
  // Unlike an append, reading the whole file does not stop at Ctrl-Z: all 5001 bytes come back,
  // the mark included.
  WriteFileBytes("list", std::string(5000, 'x') + "\x1a");
  EXPECT_EQ(ReadTextFile("list"), std::string(5000, 'x') + "\x1a");
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  ::mkdir("folder", 0755);
  for (const char* path : {"/dev/zero", "fifo", "folder"}) EXPECT_EQ(StatusOf([&] { ReadTextFile(path); }), 5) << path;
  EXPECT_EQ(StatusOf([] { ReadTextFile("missing"); }), 2);
  // The empty answer covers both a regular file and a missing one, so it does not show that the
  // name exists.
  EXPECT_EQ(KindOfNonFile("fifo"), "a FIFO");
  EXPECT_EQ(KindOfNonFile("/dev/zero"), "a device");
  EXPECT_EQ(KindOfNonFile("folder"), "a directory");
  EXPECT_EQ(KindOfNonFile("list"), "");
  EXPECT_EQ(KindOfNonFile("missing"), "");
}

// ---- Opening what may be no file ------------------------------------------------

// A socket bound to `path`, which stays while the descriptor is open.
int BoundSocket(const char* path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // Zeroing the address and copying at most one byte less than the field keeps the path
  // terminated, whatever its length.
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  // The bind is what makes the name appear in the folder. EXPECT is used because ASSERT returns
  // without a value and cannot stand in a function that returns int. The caller has to close the
  // descriptor.
  EXPECT_EQ(::bind(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// What a name may stand for, under the rules of each kind of caller: a kind refused is
// named and never waited on (the FIFO has no other end: an opening of it would wait
// for ever), a link is followed or refused, and what is taken opens for blocking
// reads and writes.
TEST_F(Files, OpenUserFileTakesWhatItsRulesTakeAndNamesWhatTheyRefuse) {
  WriteFileBytes("plain", "x");
  WriteFileBytes("readonly", "x");
  ASSERT_EQ(::chmod("readonly", 0444), 0);
  ASSERT_EQ(::mkdir("folder", 0755), 0);
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  ASSERT_EQ(::symlink("plain", "link"), 0);
  ASSERT_EQ(::symlink("fifo", "to-fifo"), 0);
  ASSERT_EQ(::symlink("nowhere", "dangling"), 0);
  const int socket_fd = BoundSocket("socket");
  using K = FileKind;
  // The rules left out keep their defaults, which the cases below show to be: links followed, and
  // FIFOs, devices and directories refused.
  const OpenRules reading = {.flags = O_RDONLY};
  const OpenRules no_links = {.flags = O_RDONLY, .links = Links::kRefused};
  // Takes every kind that the rules here can name, to show that a socket is refused even then.
  const OpenRules any_kind = {.flags = O_RDONLY, .fifo = true, .device = true, .directory = true};
  const struct {
    const char* name;
    std::string path;
    OpenRules rules;
    int err;
    // The kind found is reported on failure as well as on success, since the words for the fault
    // depend on it. It describes the target of a followed link; kLink appears only where links are
    // refused.
    FileKind found;
  } cases[] = {
      {"a file", "plain", reading, 0, K::kFile},
      {"nothing", "missing", reading, ENOENT, K::kNothing},
      {"an empty path", "", reading, ENOENT, K::kNothing},
      {"a path holding a NUL, never cut there", std::string("plain\0x", 7), reading, ENOENT, K::kNothing},
      {"a file made", "made", {.flags = O_WRONLY | O_CREAT}, 0, K::kFile},
      {"no write bit, read", "readonly", reading, 0, K::kFile},
      {"no write bit, written (as root too)", "readonly", {.flags = O_RDWR}, EACCES, K::kFile},
      {"a directory", "folder", reading, EACCES, K::kDirectory},
      {"a directory taken", "folder", {.flags = O_RDONLY, .directory = true}, 0, K::kDirectory},
      {"a FIFO", "fifo", reading, EACCES, K::kFifo},
      {"a FIFO behind a link", "to-fifo", reading, EACCES, K::kFifo},
      {"a device", "/dev/zero", reading, EACCES, K::kDevice},
      {"a device taken", "/dev/null", {.flags = O_WRONLY, .device = true}, 0, K::kDevice},
      {"a socket, whatever is taken", "socket", any_kind, EACCES, K::kSocket},
      {"a link followed", "link", reading, 0, K::kFile},
      {"a link refused", "link", no_links, EACCES, K::kLink},
      {"a link to nowhere followed", "dangling", reading, ENOENT, K::kNothing},
      {"a link to nowhere refused", "dangling", no_links, EACCES, K::kLink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both results start from their failure values, so a descriptor or kind left over from an
    // earlier case cannot pass for this one's.
    int fd = -1;
    FileKind found = K::kNothing;
    EXPECT_EQ(OpenUserFile(c.path, c.rules, fd, found), c.err);
    EXPECT_EQ(found, c.found);
    // Holds in both directions: success must hand over a descriptor, and failure must leave none
    // that the caller would have to close.
    ASSERT_EQ(fd >= 0, c.err == 0);
    if (fd < 0) continue;
    // An opening that avoids waiting on a FIFO by means of O_NONBLOCK has to clear the flag again,
    // or later reads and writes could fail with EAGAIN where callers expect them to wait.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "reads and writes wait";
    // With close-on-exec set, a program started by exec does not inherit the user's open file.
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);
  }
  ::close(socket_fd);
  EXPECT_EQ(ReadFileBytes("plain"), "x");
  // The kind is named only when it explains the refusal. For a regular file or for nothing at all,
  // the system's own words for the errno are used, and the DOS number follows in either case: 5
  // for EACCES, 2 for ENOENT.
  EXPECT_EQ(OpeningFaultWords(EACCES, K::kFifo), "it is a FIFO, not a file (DOS error 5)");
  EXPECT_EQ(OpeningFaultWords(EACCES, K::kLink), "it is a link, not a file (DOS error 5)");
  EXPECT_EQ(OpeningFaultWords(EACCES, K::kFile), std::string(std::strerror(EACCES)) + " (DOS error 5)");
  EXPECT_EQ(OpeningFaultWords(ENOENT, K::kNothing), std::string(std::strerror(ENOENT)) + " (DOS error 2)");
}

TEST_F(Files, ReplaceTextFileKeepsModeOwnerAndLinks) {
  // Only root may give a file to another owner, which the setup does and which a replacement has
  // to do again.
  SKIP_UNLESS_ROOT();
  ::mkdir("real", 0755);
  WriteFileBytes("real/list.dat", "old\r\n");
  // Neither id is root's, so a new file put in place without restoring its owner and group would
  // show up as owned by the user running the test.
  ASSERT_EQ(::chown("real/list.dat", 1234, 5678), 0);
  ASSERT_EQ(::chmod("real/list.dat", 0640), 0);
  ASSERT_EQ(::symlink("real/list.dat", "list"), 0);
  ReplaceTextFile("list", "new\r\n");
  EXPECT_EQ(ReadFileBytes("real/list.dat"), "new\r\n");
  // lstat looks at the link itself, stat at what it leads to; both are needed to tell a link that
  // was kept from one overwritten by a regular file.
  struct stat st;
  ASSERT_EQ(::lstat("list", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  ASSERT_EQ(::stat("real/list.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  EXPECT_EQ(FolderEntries(), (std::set<std::string>{"list", "real"}));
  // The file behind the link lives in this folder, so a temporary file left beside it would appear
  // here and not in the listing above.
  for (const auto& e : std::filesystem::directory_iterator("real")) EXPECT_EQ(e.path().filename(), "list.dat");
}

// Each refusal leaves the old file and no other behind it.
TEST_F(Files, ReplaceTextFileIsAllOrNothing) {
  SKIP_UNLESS_ROOT();
  // In the third case the mode lets the user write, but the file is root's and an unprivileged
  // process cannot give a new file back to root, so the replacement is refused. In the last, the
  // limit of 100 stops the writing of 1000 bytes and gives 101, the number for a failed write.
  const struct {
    const char* name;
    mode_t mode;
    bool unprivileged;
    long file_size_limit;
    int error;
  } cases[] = {
      {"no write bit, root", 0444, false, -1, 5},
      {"no write bit, unprivileged", 0444, true, -1, 5},
      {"an owner that cannot be kept", 0666, true, -1, 5},
      {"the disk fills up", 0644, false, 100, 101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder of its own for each case, opened to everyone, so that the unprivileged refusals
    // come from the file and not from the folder.
    ScratchDir folder;
    ::chmod(".", 0777);
    WriteFileBytes("list", "old\r\n");
    ::chmod("list", c.mode);
    // The child takes the lower privileges and the size limit with it when it ends; in the test
    // process they would hamper the cases that follow.
    int status = RunInChild({.unprivileged = c.unprivileged, .file_size_limit = c.file_size_limit},
                            [] { return StatusOf([] { ReplaceTextFile("list", std::string(1000, 'n')); }); });
    EXPECT_EQ(status, c.error);
    EXPECT_EQ(ReadFileBytes("list"), "old\r\n");
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"list"});
  }
  EXPECT_EQ(StatusOf([] { ReplaceTextFile("/dev/null", "x"); }), 5) << "a device is not replaced by a file";
  EXPECT_EQ(StatusOf([] { ReplaceTextFile("missing", "x"); }), 2);
}

// What EraseFile would refuse is found out before: a file with no write bit, and one
// that its folder does not let go. Run as the unprivileged user, whom folders bind.
TEST_F(Files, RequireErasableFindsWhatTheEraseWouldRefuse) {
  SKIP_UNLESS_ROOT();
  ::chmod(".", 0777);
  // Removing a name is a change to the folder, so the system alone would allow the second case;
  // the refusal there is the rule about write bits. In a sticky folder only the owner of the file,
  // the owner of the folder or root may remove a name, and the user is none of these.
  const struct {
    const char* name;
    const char* folder;
    mode_t folder_mode, file_mode;
    int status;
  } cases[] = {
      {"a folder that may be changed", "open", 0777, 0666, 0},
      {"a file with no write bit", "open2", 0777, 0444, 5},
      {"a folder that may not be changed", "locked", 0755, 0666, 5},
      {"a sticky folder and somebody else's file", "sticky", 01777, 0666, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string marker = std::string(c.folder) + "/marker";
    ::mkdir(c.folder, 0700);
    // Written before the modes are set, and as root, since some of the modes would keep the user
    // from making the file.
    WriteFileBytes(marker, "ok\r\n");
    ::chmod(marker.c_str(), c.file_mode);
    ::chmod(c.folder, c.folder_mode);  // the folder, root's, as mkdir left it; the file root's too
    // The check has to come before the erase, which removes the marker in the case that is
    // allowed.
    EXPECT_EQ(RunInChild({.unprivileged = true}, [&] { return StatusOf([&] { RequireErasable(marker); }); }), c.status);
    const int erased = RunInChild({.unprivileged = true}, [&] { return StatusOf([&] { EraseFile(marker); }); });
    EXPECT_EQ(erased == 0, c.status == 0) << "the erase itself agrees";
    // A refused erase must leave the file and a successful one must remove it; the parent looks,
    // so the folder's mode cannot hide the answer.
    EXPECT_EQ(FilePresent(marker), c.status != 0);
  }
  EXPECT_EQ(StatusOf([] { RequireErasable("missing"); }), 0) << "nothing there is no failure";
}

TEST_F(Files, EraseFileRefusesAReadOnlyFileAndTakesALinkItself) {
  WriteFileBytes("marker", "ok\r\n");
  WriteFileBytes("locked", "ok\r\n");
  ::chmod("locked", 0444);
  ASSERT_EQ(::symlink("locked", "link"), 0);
  EraseFile("marker");
  EraseFile("link");
  EXPECT_EQ(StatusOf([] { EraseFile("locked"); }), 5) << "as root too";
  EXPECT_EQ(StatusOf([] { EraseFile("missing"); }), 2);
  EXPECT_EQ(StatusOf([] { RequireErasable("locked"); }), 5);
  EXPECT_EQ(StatusOf([] { RequireErasable("missing"); }), 0) << "nothing there is nothing to refuse";
  ASSERT_EQ(::symlink("locked", "link"), 0);
  EXPECT_EQ(StatusOf([] { RequireErasable("link"); }), 0) << "as EraseFile takes the link itself";
  EXPECT_EQ(FolderEntries(), (std::set<std::string>{"link", "locked"}));
}

// ---- Failures end the program with the report ----------------------------------

const std::regex kReport("Runtime error ([0-9]{3}) at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n$");

// Only a report at the very end of the output counts. "none" can never equal a three-digit number,
// so a missing report fails the comparison.
std::string ReportNumber(const std::string& output) {
  std::smatch m;
  return std::regex_search(output, m, kReport) ? m[1].str() : "none";
}

TEST_F(Files, FailuresEndWithTheReport) {
  ::mkdir("folder", 0755);
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  // 10 bytes are less than one record of 615: the opening still succeeds, and only the read fails,
  // with 100.
  WriteFileBytes("short", std::string(10, 'x'));
  struct {
    const char* name;
    std::function<void()> body;
    int status;
  } cases[] = {
      {"append to a missing file",
       [] {
         TextFile f;
         OpenTextForAppend(f, "missing");
       },
       2},
      {"append in a missing directory",
       [] {
         TextFile f;
         OpenTextForAppend(f, "nodir/x");
       },
       2},
      {"append to a directory",
       [] {
         TextFile f;
         OpenTextForAppend(f, "folder");
       },
       5},
      {"open a missing record file",
       [] {
         RecordFile f;
         OpenRecordFile(f, "missing", 615);
       },
       2},
      {"short record read",
       [] {
         RecordFile f;
         OpenRecordFile(f, "short", 615);
         // The temporary string lives until the end of the full expression, so the buffer is valid
         // for the whole call.
         ReadRecord(f, std::string(615, 0).data());
       },
       100},
      {"close a file that is not open",
       [] {
         RecordFile f;
         CloseRecordFile(f);
       },
       103},
      {"write a line to a file that is not open",
       [] {
         TextFile f;
         WriteTextLine(f, "x");
       },
       103},
      {"append to a device",
       [] {
         // The device is refused at the opening with 5, before a write to it could fail with a
         // different number.
         TextFile f;
         OpenTextForAppend(f, "/dev/full");
       },
       5},
      {"append to a FIFO",
       [] {
         TextFile f;
         OpenTextForAppend(f, "fifo");
       },
       5},
      {"create over a FIFO",
       [] {
         TextFile f;
         CreateTextFile(f, "fifo");
       },
       5},
  };
  for (auto& c : cases) {
    StartConsole(io);
    // Cleared after the start, so that only what this case writes is searched for a report.
    io.output.clear();
    EXPECT_EQ(RunUntilEnd(c.body), c.status) << c.name;
    char expected[4];
    // The exit status and the number in the report must agree: status 2 has to appear as "002".
    // Three digits and the NUL fill the array exactly.
    std::snprintf(expected, sizeof expected, "%03d", c.status);
    EXPECT_EQ(ReportNumber(io.output), expected) << c.name;
    // The terminal has to be put back on the failing path too, or the user's shell would inherit
    // the console's settings.
    EXPECT_TRUE(io.restored) << c.name;
  }
}

TEST_F(Files, ThePlaceNamesTheCallSite) {
  // The two calls must stay on separate lines, because the line is what makes their reports
  // differ.
  Here first = Here::current();
  Here second = Here::current();
  EXPECT_NE(RunTimeErrorText(2, first), RunTimeErrorText(2, second));
  EXPECT_EQ(RunTimeErrorText(5, first).substr(0, 21), "Runtime error 005 at ");
  char line[8];
  std::snprintf(line, sizeof line, "%04X.", first.line());
  EXPECT_NE(RunTimeErrorText(5, first).find(line), std::string::npos) << "the offset is the line";
}

// No write bit in the mode makes a file read-only for everyone, root included.
TEST_F(Files, ReadOnlyFilesGiveErrorFiveAlsoForRoot) {
  SKIP_UNLESS_ROOT();
  // The Ctrl-Z shows whether the refusal comes before the cut that an append makes on opening.
  WriteFileBytes("list", "keep\x1a");
  WriteFileBytes("marker", "old");
  WriteFileBytes("records", std::string(615, 'r'));
  for (const char* name : {"list", "marker", "records"}) ::chmod(name, 0444);
  struct {
    const char* name;
    void (*body)();
  } cases[] = {
      {"append to a read-only file",
       [] {
         TextFile f;
         OpenTextForAppend(f, "list");
       }},
      {"create over a read-only file",
       [] {
         TextFile f;
         CreateTextFile(f, "marker");
       }},
      {"open a read-only record file",
       [] {
         RecordFile f;
         OpenRecordFile(f, "records", 615);
       }},
  };
  // Status and report are compared inside the body because a child's output stays in the child;
  // only the single number, 0 for agreement, comes back.
  auto reports_five = [](void (*body)()) {
    ScriptedIo child_io;
    StartConsole(child_io);
    int s = RunUntilEnd(body);
    return s == 5 && ReportNumber(child_io.output) == "005" ? 0 : 1;
  };
  for (auto& c : cases) {
    EXPECT_EQ(reports_five(c.body), 0) << c.name << " as root";
    EXPECT_EQ(RunAsUnprivileged([&] { return reports_five(c.body); }), 0) << c.name << " unprivileged";
  }
  StartConsole(io);
  EXPECT_EQ(ReadFileBytes("list"), "keep\x1a") << "nothing written, the Ctrl-Z not cut";
  EXPECT_EQ(ReadFileBytes("marker"), "old");
  EXPECT_EQ(ReadFileBytes("records"), std::string(615, 'r'));
  RecordFile g;
  EXPECT_EQ(TryOpenRecordFile(g, "records", 615), 5) << "the unguarded opening reports the number instead";
  EXPECT_EQ(RunAsUnprivileged([] {
              RecordFile h;
              return TryOpenRecordFile(h, "records", 615);
            }),
            5);
}

TEST_F(Files, AWriteBitForAnyoneIsNoReadOnlyFile) {
  SKIP_UNLESS_ROOT();  // a write bit for the group or others alone lets only root in
  // Each of the first three modes has one write bit, for the owner, the group or others, so a
  // check of the owner's bit alone would fail on the second and third.
  const mode_t modes[] = {0200, 0020, 0002, 0644};
  for (mode_t mode : modes) {
    SCOPED_TRACE(mode);
    WriteFileBytes("list", "old\r\n");
    WriteFileBytes("records", std::string(615, 'r'));
    ::chmod("list", mode);
    ::chmod("records", mode);
    TextFile f;
    OpenTextForAppend(f, "list");  // as root: the mode's write bit is enough
    WriteTextLine(f, "new");
    CloseTextFile(f);
    EXPECT_EQ(ReadFileBytes("list"), "old\r\nnew\r\n");
    RecordFile r;
    EXPECT_EQ(TryOpenRecordFile(r, "records", 615), 0);
  }
}

TEST_F(Files, ANewFileIsNotReadOnlyWhateverTheUmask) {
  // With this mask a file asked for with 0666 gets 0444, read-only by the rule above, yet its
  // creator must still be able to write it. The mask belongs to the whole process, so it is put
  // back for later tests.
  mode_t old_mask = ::umask(0222);
  TextFile f;
  CreateTextFile(f, "marker");
  WriteTextLine(f, "ok");
  CloseTextFile(f);
  ::umask(old_mask);
  EXPECT_EQ(ReadFileBytes("marker"), "ok\r\n");
}

// ---- Record files -------------------------------------------------------------------

TEST_F(Files, RecordsReadAndWrittenInPlace) {
  std::string bytes;
  for (char c : std::string("abcd")) bytes += std::string(615, c);
  bytes += "tail";  // not a whole record
  WriteFileBytes("records", bytes);
  RecordFile f;
  OpenRecordFile(f, "records", 615);
  EXPECT_EQ(RecordCount(f), 4);
  std::string rec(615, 0);
  SeekRecord(f, 2);
  ReadRecord(f, rec.data());
  EXPECT_EQ(rec, std::string(615, 'c'));
  EXPECT_EQ(f.position, 3);
  SeekRecord(f, 1);
  std::int64_t written = 0;
  EXPECT_EQ(WriteRecordRun(f, 1, std::string(615, 'X').data(), 1, written), 0);
  EXPECT_EQ(written, 1);
  std::string block(615 * 8, 0);
  SeekRecord(f, 0);
  EXPECT_EQ(ReadRecordBlock(f, block.data(), 8), 4) << "a block read stops at the last whole record";
  CloseRecordFile(f);
  bytes.replace(615, 615, std::string(615, 'X'));
  EXPECT_EQ(ReadFileBytes("records"), bytes) << "one record changed, the size and the trailing bytes kept";
}

}  // namespace
