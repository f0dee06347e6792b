// The package's languages and the choice of one of them from the user's Windows language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/message.h"

namespace fero {

// One language of the configuration resource.
struct LanguageRecord {
  std::u16string code;
  // The language whose agreement is shown to users of this language.
  std::u16string eulaLanguage;
  // Windows LANGIDs: bits 0-9 the primary language, bits 10-15 the sublanguage.
  std::vector<std::uint16_t> langIds;
  MessageTable messages;

  bool operator==(const LanguageRecord& other) const {
    return code == other.code && eulaLanguage == other.eulaLanguage && langIds == other.langIds &&
           messages == other.messages;
  }
};

// Sees the language records one at a time, in stored order, while the configuration is read,
// and keeps the best match for the user's LANGID. Levels: 3 same LANGID, 2 same primary language
// with the neutral sublanguage, 1 same primary language, 0 the default language, -1 any other.
class LanguageChooser {
 public:
  LanguageChooser(std::u16string defaultLanguage, std::uint16_t userLangId);

  void consider(LanguageRecord record);

  // The chosen record; logs the choice. Without any LANGID in any record, a DataError
  // "Found no language for language num <user>".
  LanguageRecord finish();

  int level() const { return best_; }

 private:
  std::u16string defaultLanguage_;
  std::uint16_t user_;
  int best_ = -2;
  std::uint16_t matched_ = 0;
  std::optional<LanguageRecord> chosen_;
};

// Chooses among whole records (tests and tools); the installer chooses while reading.
LanguageRecord chooseLanguage(const std::vector<LanguageRecord>& records, const std::u16string& defaultLanguage,
                              std::uint16_t userLangId, int* level = nullptr);

}  // namespace fero
