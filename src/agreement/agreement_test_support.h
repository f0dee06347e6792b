// The log of the agreement searches as their tests read it: one "group|text" line per record.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "base/log_entry.h"
#include "base/utf8.h"

namespace fero::agreement_test {

inline std::vector<std::u16string> gLogged;

inline void keepLog(const LogCall& call) {
  gLogged.push_back(std::u16string(call.group) + u"|" + std::u16string(call.text));
}

// Everything logged, a line each, for failure messages.
inline std::string loggedText() {
  std::string all;
  for (const std::u16string& line : gLogged) all += toUtf8(line) + "\n";
  return all;
}

inline int loggedStartingWith(const std::u16string& prefix) {
  return static_cast<int>(std::count_if(gLogged.begin(), gLogged.end(),
                                        [&](const std::u16string& line) { return line.rfind(prefix, 0) == 0; }));
}

}  // namespace fero::agreement_test
