#pragma once

#include "base/FileWriting.h"

#include <cerrno>

// Every write of FileWriting fails as on a full disk (ENOSPC) for the life of the object: tests
// run as root, and no folder of theirs ever fills.
class ScopedFullDisk {
 public:
  ScopedFullDisk() : previous_(FileWriting::exchangeWriteCall(&full)) {}
  ~ScopedFullDisk() { FileWriting::exchangeWriteCall(previous_); }
  ScopedFullDisk(const ScopedFullDisk&) = delete;
  ScopedFullDisk& operator=(const ScopedFullDisk&) = delete;

 private:
  static ssize_t full(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
  }
  FileWriting::WriteCall previous_;
};
