// The three UTC time texts that log records, log file names and the start-up lines print.
#pragma once

#include <cstdint>
#include <string>

namespace fero {

// "yyyy-MM-dd HH:mm:ss.SSS"
std::u16string logTimeText(std::int64_t millis);
// "_yyyyMMdd_HHmmss_"
std::u16string logFileDateText(std::int64_t millis);
// "yyyy-MM-dd HH:mm:ss z" with zone offset 0, which prints as "GMT".
std::u16string buildTimeText(std::int64_t millis);

}  // namespace fero
