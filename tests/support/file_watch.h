// Sees whether a file is written from now on, by this process or any other: the
// kernel's inotify reports each write call to it, whatever the bytes, so a rewrite of
// the same bytes counts too and nothing the test process does elsewhere does.
#pragma once

#include <string>

class FileWriteWatch {
 public:
  explicit FileWriteWatch(const std::string& path);
  ~FileWriteWatch();
  FileWriteWatch(const FileWriteWatch&) = delete;
  FileWriteWatch& operator=(const FileWriteWatch&) = delete;

  // True once a write to the file (or a truncation) has been made since the start.
  bool Written();

 private:
  int fd_ = -1;
  bool written_ = false;
};
