// What a program did to the files of its directory, system call by system call, and
// every state a power cut at any moment could leave them in: writes not yet forced
// lost, torn at sectors and reordered; names made, renamed or removed since the
// directory was last forced not yet on the disk (the journal keeps their order).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

struct FileOp {
  enum class Kind {
    kWrite,           // file, offset, bytes
    kTruncate,        // file, offset: the new size
    kForceFile,       // file
    kForceDirectory,  //
    kCreate,          // name, file
    kRename,          // name, to
    kRemove,          // name
    kSaid,            // a write to standard output: what the user is told
  };
  Kind kind = Kind::kWrite;
  std::uint64_t file = 0;  // an inode number
  std::int64_t offset = 0;
  std::string bytes;
  std::string name, to;
};

// The directory before the run (name to file, file to bytes) and what the run did to it.
struct FileRecording {
  std::map<std::string, std::uint64_t> names;
  std::map<std::uint64_t, std::string> contents;
  std::vector<FileOp> ops;
  std::string unexpected;  // a call the model does not follow, when there was one
};

// Runs the traced child (started in `directory`, its current directory, which holds
// nothing but regular files) until it says something on standard output, recording
// what it does to the files there; the child is then left stopped there.
FileRecording RecordFileOps(ChildProcess& child, const std::string& directory);

// A state of the directory: name to bytes.
using DirectoryState = std::map<std::string, std::string>;

// Every state a power cut just after the first `cut_after` ops may leave, handed to
// `visit`; where there are more than `most`, that many of them at random (with the two
// extremes, nothing pending on the disk and everything). Gives how many were visited.
std::int64_t ForEachPowerCutState(const FileRecording& recording, size_t cut_after, std::int64_t most,
                                  std::mt19937& random, const std::function<void(const DirectoryState&)>& visit);
