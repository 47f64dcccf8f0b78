// The host list and the marker: the list found by the drive map and in any case and
// read whole, the registry lines appended to it, the marker made beside them, and
// what is said of a list that is missing or marked.
#pragma once

#include <cstdint>
#include <string>

#include "console/files/file_names.h"
#include "console/files/file_services.h"
#include "console/text.h"

// The host list as both ways of installing find it: the drive map, names in any case,
// and whether DOS would read what is appended.
struct HostList {
  enum class State {
    kReady,          // there, and lines appended to it are read by DOS
    kMissing,        // no such file: `lookup.path` is where it was looked for
    kSeveralNames,   // a name of the path in several cases: `lookup` names them
    kTextAfterMark,  // an early end-of-file mark with text after it: `mark`
    kUnreadable,     // there but not read: `err` (EACCES for a FIFO, a device...)
  };
  State state = State::kMissing;
  NameLookup lookup;
  std::string bytes;  // kReady and kTextAfterMark: the whole file
  EndOfFileMark mark;
  int err = 0;
};

// Looks for "3rdparty.dat" in the typed host directory and reads it, never waiting on
// one that is no regular file.
HostList FindHostList(const DriveMap& drives, const std::string& host_dir);

// Registry line 1 and the name line appended to the list by the append rules, and
// the marker made with "ok"; both guarded, each on the disk when it returns.
void AppendRegistryLines(const std::string& list_path, const std::string& line1);
void CreateMarker(const std::string& marker_path);
// A line below the run-time error report where `path` is another account's link.
void SayWhyIfAnothersLink(const std::string& path);

// The letter of a typed host directory that no --drive maps, and what to give for
// it, to follow a sentence that names the directory; "" when it has no such letter.
std::string DriveHint(const DriveMap& drives, const std::string& host_dir);

// Where an early end-of-file mark stands and how much follows it:
// "at byte 41 of 300, on line 3, with 259 bytes after it".
std::string MarkPlaceInWords(const HostList& list);

// The interactive installer says the drive hint of its last failure screen on
// standard error after its end ("" once a later installation found its list).
void NoteDriveHint(const std::string& hint);
