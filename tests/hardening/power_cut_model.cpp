// The recording of a program's file operations, and the states a power cut may leave.

#include "tests/hardening/power_cut_model.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/call_forms.h"
#include "tests/support/process_state.h"

namespace {

// The grain at which an unforced write may be torn. Pieces are cut at multiples of this in the
// file, not counted from where the write starts.
constexpr std::int64_t kSector = 512;

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gives "" for a path with no slash, and also for a file right under the root, as the slash itself
// is dropped.
std::string DirectoryPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// A failed read gives an empty string and a short one the bytes it got, so callers must go by the
// size of what comes back.
std::string ReadChildMemory(pid_t pid, std::uint64_t address, size_t size) {
  std::string bytes(size, '\0');
  struct iovec local = {bytes.data(), size}, remote = {reinterpret_cast<void*>(address), size};
  const ssize_t got = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
  bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return bytes;
}

// A path the child handed a call, up to its NUL.
std::string ReadChildString(pid_t pid, std::uint64_t address) {
  std::string text;
  // At most 16 chunks of 256 bytes, 4096 in all. A chunk that comes back short ends the reading as
  // a NUL does, with what was read so far kept.
  for (size_t chunk = 0; chunk < 16; ++chunk) {
    const std::string part = ReadChildMemory(pid, address + chunk * 256, 256);
    const size_t end = part.find('\0');
    text += part.substr(0, end);
    if (end != std::string::npos || part.size() < 256) break;
  }
  return text;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What the child's descriptor stands for: an inode, and whether it is a directory.
bool DescriptorFile(pid_t pid, std::int64_t fd, std::uint64_t& inode, bool& directory) {
  // Stat follows the /proc link to the open file itself, so the inode is the one the directory
  // listing gave for the same file, whatever its name is by now.
  struct stat st;
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  if (::stat(link.c_str(), &st) != 0) return false;
  inode = st.st_ino;
  directory = S_ISDIR(st.st_mode);
  return true;
}

}  // namespace

// Notes the directory's regular files and their bytes first, then follows the child's calls as
// each returns. Descriptors are tied to inodes when opened, so that later writes, truncations and
// forcings can be laid to a file even after a rename. The listing has to come before the child is
// let run, or its changes would be taken for the old state.
FileRecording RecordFileOps(ChildProcess& child, const std::string& directory) {
  FileRecording r;
  char resolved[4096];
  // Opened paths are compared with this as text, so symbolic links in it must be resolved first.
  const std::string here = ::realpath(directory.c_str(), resolved) ? resolved : directory;
  DIR* listing = ::opendir(here.c_str());
  // Inodes met so far: an open that gives one of these is no creation.
  std::set<std::uint64_t> known;
  while (const dirent* entry = listing ? ::readdir(listing) : nullptr) {
    const std::string name = entry->d_name;
    struct stat st;
    if (name == "." || name == ".." || ::stat((here + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    r.names[name] = st.st_ino;
    r.contents[st.st_ino] = ReadWhole(here + "/" + name);
    known.insert(st.st_ino);
  }
  if (listing) ::closedir(listing);

  std::map<std::int64_t, std::uint64_t> files;  // descriptor to inode, for files of the directory
  std::set<std::int64_t> directories;           // descriptors of the directory itself
  const pid_t pid = child.Pid();
  child.RunToSyscallMade([&](const SyscallMade& made) {
    const SyscallEntry& call = made.call;
    const std::int64_t fd = static_cast<std::int64_t>(call.args[0]);
    // A call that failed is left out of the recording. From this callback, false lets the child go
    // on and true stops it.
    if (made.result < 0) return false;
    FileOp op;
    switch (call.number) {
      case SYS_openat: {
        std::uint64_t inode = 0;
        bool is_directory = false;
        const std::string path = DescriptorPath(pid, static_cast<std::uint64_t>(made.result));
        if (!DescriptorFile(pid, made.result, inode, is_directory)) return false;
        // Kept so that a later fsync on this descriptor is known as a forcing of the names.
        if (is_directory && path == here) directories.insert(made.result);
        if (is_directory || DirectoryPart(path) != here) return false;
        files[made.result] = inode;
        // First sight of the inode means this open made the file. It starts with empty contents,
        // on which the recorded writes are then built up.
        if (known.insert(inode).second) {
          op.kind = FileOp::Kind::kCreate;
          op.name = BaseName(path);
          op.file = inode;
          r.contents[inode] = "";
          r.ops.push_back(op);
        }
        return false;
      }
      // The system hands the same number out again, so a closed descriptor must be forgotten or
      // another file's calls would be laid to this one.
      case SYS_close:
        files.erase(fd);
        directories.erase(fd);
        return false;
      case SYS_pwrite64:
        if (!files.count(fd)) return false;
        op.kind = FileOp::Kind::kWrite;
        op.file = files[fd];
        op.offset = WideArgument(call.args, 3);
        // Sized by the result, not by what was asked: a write of 4096 bytes that took 512 is
        // recorded as 512.
        op.bytes = ReadChildMemory(pid, call.args[1], static_cast<size_t>(made.result));
        r.ops.push_back(op);
        return false;
      case SYS_write:
      case SYS_writev:
        if (fd == STDOUT_FILENO) {
          op.kind = FileOp::Kind::kSaid;
          r.ops.push_back(op);
          return true;
        }
        // Such a write carries no offset, and positions are not tracked here, so it is flagged for
        // the caller to check.
        if (files.count(fd)) r.unexpected = "a write at the file position";
        return false;
      case SYS_ftruncate:
#ifdef SYS_ftruncate64
      case SYS_ftruncate64:  // a 32-bit machine's, the length in two words
#endif
        if (!files.count(fd)) return false;
        op.kind = FileOp::Kind::kTruncate;
        op.file = files[fd];
        op.offset = call.number == SYS_ftruncate ? static_cast<std::int64_t>(call.args[1]) : WideArgument(call.args, 1);
        r.ops.push_back(op);
        return false;
      case SYS_fsync:
      case SYS_fdatasync:
        if (directories.count(fd)) {
          op.kind = FileOp::Kind::kForceDirectory;
        } else if (files.count(fd)) {
          op.kind = FileOp::Kind::kForceFile;
          op.file = files[fd];
        } else {
          return false;
        }
        r.ops.push_back(op);
        return false;
#ifdef SYS_rename
      case SYS_rename:
        op.kind = FileOp::Kind::kRename;
        // Just the last part of each path is kept and its directory is not compared, so the
        // recording relies on renames and removals being of files in this directory.
        op.name = BaseName(ReadChildString(pid, call.args[0]));
        op.to = BaseName(ReadChildString(pid, call.args[1]));
        r.ops.push_back(op);
        return false;
#endif
      case SYS_renameat:
      case SYS_renameat2:
        op.kind = FileOp::Kind::kRename;
        op.name = BaseName(ReadChildString(pid, call.args[1]));
        op.to = BaseName(ReadChildString(pid, call.args[3]));
        r.ops.push_back(op);
        return false;
#ifdef SYS_unlink
      case SYS_unlink:
        op.kind = FileOp::Kind::kRemove;
        op.name = BaseName(ReadChildString(pid, call.args[0]));
        r.ops.push_back(op);
        return false;
#endif
      case SYS_unlinkat:
        op.kind = FileOp::Kind::kRemove;
        op.name = BaseName(ReadChildString(pid, call.args[1]));
        r.ops.push_back(op);
        return false;
      case SYS_dup:
      case SYS_dup2:
      case SYS_dup3:
        // Writes through the copy would not be found in the descriptor map and would be missed,
        // hence the flag.
        if (files.count(fd)) r.unexpected = "a descriptor of a file duplicated";
        return false;
      default:
        return false;
    }
  });
  return r;
}

namespace {

// A piece of the state that may or may not be on the disk: a sector of a write, or a
// truncation, not yet forced.
struct Pending {
  size_t op;                      // its op
  std::int64_t from = 0, to = 0;  // kWrite: the bytes of the op's write, by file offset
};

// Puts bytes [from, to) of a write into the file; a truncation ignores the range and may also
// lengthen the file with zeros.
void Apply(std::string& bytes, const FileOp& op, std::int64_t from, std::int64_t to) {
  if (op.kind == FileOp::Kind::kTruncate) {
    bytes.resize(static_cast<size_t>(op.offset), '\0');
    return;
  }
  // A later sector may land without the earlier ones: with a file of 100 bytes, applying 512 to
  // 600 alone leaves zeros from 100 to 511.
  if (bytes.size() < static_cast<size_t>(to)) bytes.resize(static_cast<size_t>(to), '\0');
  bytes.replace(static_cast<size_t>(from), static_cast<size_t>(to - from),
                op.bytes.substr(static_cast<size_t>(from - op.offset), static_cast<size_t>(to - from)));
}

void ApplyNames(std::map<std::string, std::uint64_t>& names, const FileOp& op) {
  if (op.kind == FileOp::Kind::kCreate) names[op.name] = op.file;
  if (op.kind == FileOp::Kind::kRemove) names.erase(op.name);
  // A rename whose source is absent does nothing; one onto an existing name takes its place.
  if (op.kind == FileOp::Kind::kRename && names.count(op.name)) {
    names[op.to] = names[op.name];
    names.erase(op.name);
  }
}

bool ChangesNames(const FileOp& op) {
  return op.kind == FileOp::Kind::kCreate || op.kind == FileOp::Kind::kRename || op.kind == FileOp::Kind::kRemove;
}

}  // namespace

// Splits the ops before the cut into what a forcing made durable and what is still pending, then
// builds states from the durable part. Pending pieces of files may land in any combination, while
// pending name changes land as a prefix of their order.
std::int64_t ForEachPowerCutState(const FileRecording& recording, size_t cut_after, std::int64_t most,
                                  std::mt19937& random, const std::function<void(const DirectoryState&)>& visit) {
  const std::vector<FileOp>& ops = recording.ops;
  cut_after = std::min(cut_after, ops.size());
  // What was forced: each file's writes before its last forcing, and the names before
  // the directory's last.
  std::map<std::uint64_t, size_t> forced_until;
  // Zero stands for no forcing; a forcing at op 0 has nothing before it, so the two need no
  // telling apart.
  size_t names_forced_until = 0;
  for (size_t i = 0; i < cut_after; ++i) {
    if (ops[i].kind == FileOp::Kind::kForceFile) forced_until[ops[i].file] = i;
    if (ops[i].kind == FileOp::Kind::kForceDirectory) names_forced_until = i;
  }
  std::map<std::uint64_t, std::string> durable = recording.contents;
  std::vector<Pending> pending;
  for (size_t i = 0; i < cut_after; ++i) {
    const FileOp& op = ops[i];
    if (op.kind != FileOp::Kind::kWrite && op.kind != FileOp::Kind::kTruncate) continue;
    const auto forced = forced_until.find(op.file);
    // A forcing covers its own file's earlier ops. With write A, force A, write A and a cut after
    // all three, the first write is durable and the last is pending.
    if (forced != forced_until.end() && i < forced->second) {
      Apply(durable[op.file], op, op.offset, op.offset + static_cast<std::int64_t>(op.bytes.size()));
    } else if (op.kind == FileOp::Kind::kTruncate) {
      // A truncation is one piece: it happened or it did not.
      pending.push_back({i, 0, 0});
    } else {
      const std::int64_t end = op.offset + static_cast<std::int64_t>(op.bytes.size());
      for (std::int64_t from = op.offset; from < end;) {
        // Ends each piece at the next sector boundary: 600 bytes written at offset 500 give 500 to
        // 512, 512 to 1024 and 1024 to 1100.
        const std::int64_t to = std::min(end, (from / kSector + 1) * kSector);
        pending.push_back({i, from, to});
        from = to;
      }
    }
  }
  std::map<std::string, std::uint64_t> durable_names = recording.names;
  std::vector<size_t> pending_names;
  for (size_t i = 0; i < cut_after; ++i) {
    if (!ChangesNames(ops[i])) continue;
    if (names_forced_until > 0 && i < names_forced_until) ApplyNames(durable_names, ops[i]);
    else pending_names.push_back(i);
  }

  const auto state_of = [&](const std::vector<bool>& applied, size_t names_applied) {
    std::map<std::uint64_t, std::string> contents = durable;
    // Applied in the order of the ops, so where two pending writes overlap the later one wins if
    // both landed.
    for (size_t p = 0; p < pending.size(); ++p)
      if (applied[p]) Apply(contents[ops[pending[p].op].file], ops[pending[p].op], pending[p].from, pending[p].to);
    std::map<std::string, std::uint64_t> names = durable_names;
    for (size_t n = 0; n < names_applied; ++n) ApplyNames(names, ops[pending_names[n]]);
    DirectoryState state;
    // Contents are reached through the names, so a file with no name left does not appear in the
    // state.
    for (const auto& [name, file] : names) state[name] = contents[file];
    return state;
  };

  std::int64_t visited = 0;
  const size_t units = pending.size();
  // Three pieces and two name changes give 3 * 8 = 24 states. Counted as a double because the
  // power could overflow an integer; the comparison below also keeps the shift by `units` in range
  // for any `most` of 64 bits.
  const double all = static_cast<double>(pending_names.size() + 1) * std::pow(2.0, static_cast<double>(units));
  if (all <= static_cast<double>(most)) {
    for (size_t names_applied = 0; names_applied <= pending_names.size(); ++names_applied) {
      for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << units); ++mask) {
        std::vector<bool> applied(units);
        // Bit p decides piece p: mask 5 applies pieces 0 and 2.
        for (size_t p = 0; p < units; ++p) applied[p] = (mask >> p) & 1;
        visit(state_of(applied, names_applied));
        ++visited;
      }
    }
    return visited;
  }
  // These extremes are visited for each prefix of the names even when that exceeds `most`.
  for (size_t names_applied = 0; names_applied <= pending_names.size(); ++names_applied) {
    visit(state_of(std::vector<bool>(units, false), names_applied));
    visit(state_of(std::vector<bool>(units, true), names_applied));
    visited += 2;
  }
  std::uniform_int_distribution<size_t> names_pick(0, pending_names.size());
  std::bernoulli_distribution coin(0.5);
  // Fills up to `most` with random picks. A state may come up twice, so the count is of visits,
  // not of distinct states.
  for (; visited < most; ++visited) {
    std::vector<bool> applied(units);
    for (size_t p = 0; p < units; ++p) applied[p] = coin(random);
    visit(state_of(applied, names_pick(random)));
  }
  return visited;
}
