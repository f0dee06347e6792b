/*
 * Backs RecursiveLock with a Windows critical section built in the class's raw storage; a critical
 * section may be entered again by the thread that owns it.
 */
#include "base/recursive_lock.h"

#include <windows.h>

#include <new>

namespace fero {

namespace {

CRITICAL_SECTION* section(unsigned char* storage) { return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage)); }

}  // namespace

RecursiveLock::RecursiveLock() {
  static_assert(sizeof(CRITICAL_SECTION) <= kStorageSize, "a critical section fits the lock's storage");
  // The critical section is placement-new'd and then initialised here, which must happen before
  // any EnterCriticalSection.
  InitializeCriticalSection(new (storage_) CRITICAL_SECTION);
}

RecursiveLock::~RecursiveLock() { DeleteCriticalSection(section(storage_)); }

void RecursiveLock::lock() { EnterCriticalSection(section(storage_)); }

void RecursiveLock::unlock() { LeaveCriticalSection(section(storage_)); }

}  // namespace fero
