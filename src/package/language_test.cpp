/*
 * Checks chooseLanguage against the shipped language table and small hand-made tables. It covers
 * level scoring, tie breaking by stored order, records without LANGIDs, the error when no record
 * has one, and the single info line it logs.
 */
#include "package/language.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "package/package_test_support.h"

namespace fero {
namespace {

using package_test::LogCapture;
using package_test::shippedLanguages;

// One expected outcome: the user's LANGID, the code of the record it should choose, and the level
// reported.
struct Choice {
  std::uint16_t user;
  const char16_t* code;
  int level;
};

TEST(ChooseLanguage, PicksTheBestMatchOfTheShippedLanguages) {
  // 0x0809 has sublanguage 2 while en lists only sublanguage 1, so it scores 1. 0x0000 has primary
  // language 0, which no record shares, so the default en wins at level 0.
  const Choice cases[] = {
      {0x0409, u"en", 3},   // exact
      {0x0809, u"en", 1},   // English (UK): only "en" shares primary language 9
      {0x040C, u"en", 0},   // French: the default language
      {0x0804, u"zhs", 3},  // "en" lists 0x0804 too, the earlier record wins the tie
      {0x0C04, u"zht", 3},  // beats the level 1 of "zhs"
      {0x0416, u"pt", 1},   // Portuguese (Brazil)
      {0x1004, u"zhs", 3},
      {0x0407, u"de", 3},
      {0x0807, u"de", 1},   // German (Switzerland)
      {0x0412, u"ko", 3},
      {0x080A, u"es", 1},   // Spanish (Mexico)
      {0x0000, u"en", 0},   // no language at all
  };
  for (const Choice& c : cases) {
    // The chooser never reports -9, so a level that was left unwritten fails the check.
    int level = -9;
    LanguageRecord chosen = chooseLanguage(shippedLanguages(), u"en", c.user, &level);
    // The user's LANGID is streamed in hex into the failure message to tell the cases apart.
    EXPECT_EQ(chosen.code, c.code) << std::hex << c.user;
    EXPECT_EQ(level, c.level) << std::hex << c.user;
  }
}

TEST(ChooseLanguage, NeutralSublanguageRanksBetweenExactAndOther) {
  std::vector<LanguageRecord> records = {
      {u"a", u"a", {0x0807}, {}},  // level 1 for 0x0C07
      {u"b", u"b", {0x0007}, {}},  // level 2: neutral sublanguage
      {u"c", u"c", {0x0C07}, {}},  // level 3
  };
  // 0x1007 shares primary language 7 with all three records but its sublanguage 4 with none, so
  // b's neutral 0x0007 scores 2 and beats a and c at 1.
  const Choice cases[] = {{0x0C07, u"c", 3}, {0x1007, u"b", 2}};
  for (const Choice& c : cases) {
    int level = -9;
    EXPECT_EQ(chooseLanguage(records, u"a", c.user, &level).code, c.code);
    EXPECT_EQ(level, c.level);
  }
}

TEST(ChooseLanguage, WithoutDefaultOrPrimaryMatchTakesTheFirstRecordWithAnId) {
  std::vector<LanguageRecord> records = {{u"none", u"en", {}, {}}, {u"x", u"en", {0x0413}, {}}, {u"y", u"en", {0x0414}, {}}};
  int level = 0;
  // zz is no record's code, so x and y both score -1 and x, reached first, keeps the choice. The
  // record none scores nothing because it has no LANGIDs.
  EXPECT_EQ(chooseLanguage(records, u"zz", 0x0409, &level).code, u"x");
  EXPECT_EQ(level, -1);
}

TEST(ChooseLanguage, RecordWithoutIdsIsNeverChosenEvenAsDefault) {
  std::vector<LanguageRecord> records = {{u"en", u"en", {}, {}}, {u"de", u"de", {0x0407}, {}}};
  int level = 0;
  // en is the default language but lists no LANGIDs, so de wins at -1 even though it shares no
  // language with 0x0409.
  EXPECT_EQ(chooseLanguage(records, u"en", 0x0409, &level).code, u"de");
  EXPECT_EQ(level, -1);
}

TEST(ChooseLanguage, NoIdsAnywhereIsADataError) {
  std::vector<LanguageRecord> records = {{u"en", u"en", {}, {}}};
  try {
    chooseLanguage(records, u"en", 0x0409);
    FAIL();
  } catch (const DataError& error) {
    // 1033 is 0x0409 written in decimal, as toDecimal prints it.
    EXPECT_EQ(error.text(), u"Found no language for language num 1033");
  }
  // An empty record list fails the same way.
  EXPECT_THROW(chooseLanguage({}, u"en", 0x0409), DataError);
}

TEST(ChooseLanguage, LogsTheChoice) {
  LogCapture capture;
  // 0x0C04 is 3076; zht lists it exactly, which gives level 3 in the logged line.
  chooseLanguage(shippedLanguages(), u"en", 0x0C04);
  ASSERT_EQ(capture.all().size(), 1u);
  EXPECT_EQ(capture.all()[0].text,
            u"System has language 3076 (major: 4, minor: 3). Best language match was 3076 (major: 4, minor: 3) "
            u"with internal name zht and eula internal name zht. Match level was 3.");
  EXPECT_EQ(capture.all()[0].level, kLogInfo);
  EXPECT_EQ(capture.all()[0].group, u"");
}

}  // namespace
}  // namespace fero
