#include <windows.h>

#include <mutex>

#include "base/fero_sys.h"
#include "base/recursive_lock.h"
#include "base/system_library.h"

namespace fero {

namespace {

using TimeGetTime = DWORD(WINAPI*)();
using TimeBeginPeriod = UINT(WINAPI*)(UINT);

// winmm.dll is not among the libraries Windows always takes from its system folder, so it is
// loaded from there at run time; without it the tick count serves at its coarser resolution.
TimeGetTime multimediaTimer() {
  static const TimeGetTime timer = systemFunction<TimeGetTime>(L"winmm.dll", "timeGetTime");
  return timer;
}

}  // namespace

std::int64_t feroSysMillis() {
  static RecursiveLock lock;
  static std::uint32_t lastTicks = 0;
  static std::int64_t wraps = 0;
  static bool started = false;
  TimeGetTime timer = multimediaTimer();
  std::lock_guard<RecursiveLock> guard(lock);
  // Read under the lock so that a reading taken later is never older than the last one seen.
  std::uint32_t ticks = timer != nullptr ? timer() : GetTickCount();
  // The 32-bit timer wraps after about 49.7 days; count the wraps so the clock keeps rising.
  if (started && ticks < lastTicks) ++wraps;
  lastTicks = ticks;
  started = true;
  return (wraps << 32) + ticks;
}

bool raiseTimerResolution() {
  static const TimeBeginPeriod begin = systemFunction<TimeBeginPeriod>(L"winmm.dll", "timeBeginPeriod");
  return begin != nullptr && begin(1) == 0;
}

}  // namespace fero
