// The FeroSys clock: milliseconds since an arbitrary start that never decrease, read from the
// multimedia timer, for deadlines and durations. Wall-clock times come from nowMillis().
#pragma once

#include <cstdint>

namespace fero {

std::int64_t feroSysMillis();

// timeBeginPeriod(1): the timer resolution stays raised until the process ends. False when
// the multimedia timer isn't available.
bool raiseTimerResolution();

}  // namespace fero
