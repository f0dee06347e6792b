/*
 * Picks the package language for the user's Windows LANGID by scoring every LANGID of every
 * record. It keeps the record that first reaches a strictly higher score. LanguageChooser carries
 * the running best across consider calls, so records are fed in stored order and finish comes
 * last. chooseLanguage drives it over a whole vector and reports the final level.
 */
#include "package/language.h"

#include "base/error.h"
#include "base/log_entry.h"
#include "base/values.h"

namespace fero {

namespace {

constexpr std::uint16_t kPrimaryMask = 0x3FF;

std::u16string langIdText(std::uint16_t id) {
  // For 0x0C04 (3076), the major part is 3076 & 0x3FF = 4 and the minor part is 3076 >> 10 = 3,
  // giving "3076 (major: 4, minor: 3)".
  return concat({toDecimal(id), " (major: ", toDecimal(id & kPrimaryMask), ", minor: ", toDecimal(id >> 10), ")"});
}

}  // namespace

LanguageChooser::LanguageChooser(std::u16string defaultLanguage, std::uint16_t userLangId)
    : defaultLanguage_(std::move(defaultLanguage)), user_(userLangId) {}

void LanguageChooser::consider(LanguageRecord record) {
  bool taken = false;
  for (std::uint16_t id : record.langIds) {
    // Without a primary-language match, the default language scores 0 and any other language
    // scores -1.
    int level = record.code == defaultLanguage_ ? 0 : -1;
    if ((id & kPrimaryMask) == (user_ & kPrimaryMask)) {
      if ((id >> 10) == (user_ >> 10)) {
        level = 3;
      } else if ((id >> 10) == 0) {
        level = 2;
      } else {
        level = 1;
      }
    }
    // The comparison is strict, so on a tie the record seen first keeps the choice. Because best_
    // starts at -2, the first LANGID seen is always taken.
    if (level > best_) {
      best_ = level;
      matched_ = id;
      taken = true;
    }
  }
  // A record is kept only when one of its LANGIDs raised the best, so a record without LANGIDs is
  // never chosen, even when it is the default.
  if (taken) chosen_ = std::move(record);
}

LanguageRecord LanguageChooser::finish() {
  // chosen_ stays empty only when no record considered had any LANGID.
  if (!chosen_) throw DataError(concat({"Found no language for language num ", toDecimal(user_)}));
  log({"System has language ", langIdText(user_), ". Best language match was ", langIdText(matched_),
       " with internal name ", chosen_->code, " and eula internal name ", chosen_->eulaLanguage,
       ". Match level was ", toDecimal(best_), "."},
      kLogInfo, u"");
  return *chosen_;
}

LanguageRecord chooseLanguage(const std::vector<LanguageRecord>& records, const std::u16string& defaultLanguage,
                              std::uint16_t userLangId, int* level) {
  LanguageChooser chooser(defaultLanguage, userLangId);
  for (const LanguageRecord& record : records) chooser.consider(record);
  LanguageRecord chosen = chooser.finish();
  if (level) *level = chooser.level();
  return chosen;
}

}  // namespace fero
