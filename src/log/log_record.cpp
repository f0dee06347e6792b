/*
 * Maps level and kind numbers to the names used in file headers and file names; unknown values
 * become "UNDEFINED(n)" showing the whole value.
 */
#include "log/log_record.h"

#include "base/utf8.h"
#include "base/values.h"

namespace fero {

std::u16string levelName(LogLevel level) {
  // Only the bits in kLogLevelMask choose the name, so flag bits such as 0x1000 do not change it.
  switch (level & kLogLevelMask) {
    case kLogError: return u"ERROR";
    case kLogWarning: return u"WARNING";
    case kLogProblem: return u"PROBLEM";
    case kLogInfo: return u"INFO";
    case kLogDebug: return u"DEBUG";
    case kLogUnimportant: return u"UNIMPORTANT";
    default:
      return concat({"UNDEFINED(", fromAscii(std::to_string(level)), ")"});
  }
}

std::u16string kindName(LogKind kind) {
  switch (kind) {
    case kLogKindNormal: return u"NORMAL";
    case kLogKindStatistic: return u"STATISTIC";
    case kLogKindSessionStat: return u"SESSIONSTAT";
    default:
      return concat({"UNDEFINED(", fromAscii(std::to_string(kind)), ")"});
  }
}

}  // namespace fero
