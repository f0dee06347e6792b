// A lock that the thread holding it may take again, for the logger's state and dispatch and the
// dialog toolkit's table of live dialogs. On Windows it is a critical section, so the installer
// needs no thread library of the C++ runtime; elsewhere it is the standard recursive mutex. It
// meets the standard's lockable requirements: std::lock_guard holds it.
#pragma once

#include <cstddef>

namespace fero {

class RecursiveLock {
 public:
  RecursiveLock();
  ~RecursiveLock();
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;

  void lock();
  void unlock();

 private:
  // Room for the platform's lock object, which the header does not name.
  static constexpr std::size_t kStorageSize = 64;
  alignas(alignof(std::max_align_t)) unsigned char storage_[kStorageSize];
};

}  // namespace fero
