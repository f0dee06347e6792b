/*
 * Backs RecursiveLock with a std::recursive_mutex built in place in the class's raw storage; the
 * destructor ends its lifetime, and lock and unlock forward to it.
 */
#include "base/recursive_lock.h"

#include <mutex>
#include <new>

namespace fero {

namespace {

// std::launder is needed because the storage is an unsigned char array, not a declared mutex.
std::recursive_mutex* mutexIn(unsigned char* storage) { return std::launder(reinterpret_cast<std::recursive_mutex*>(storage)); }

}  // namespace

RecursiveLock::RecursiveLock() {
  static_assert(sizeof(std::recursive_mutex) <= kStorageSize, "a recursive mutex fits the lock's storage");
  new (storage_) std::recursive_mutex;
}

RecursiveLock::~RecursiveLock() { mutexIn(storage_)->~recursive_mutex(); }

void RecursiveLock::lock() { mutexIn(storage_)->lock(); }

void RecursiveLock::unlock() { mutexIn(storage_)->unlock(); }

}  // namespace fero
