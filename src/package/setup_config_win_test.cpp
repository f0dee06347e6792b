#include "package/setup_config_win.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace fero {

// The test program carries no package, so the look-up fails the way a stripped installer would.
TEST(LoadResource, MissingResourceIsAnIoError) {
  EXPECT_THROW(loadResource(kConfigResource), IoError);
  EXPECT_THROW(loadResource(kPayloadResource), IoError);
}

}  // namespace fero

#include "package/eula_dialog_win.h"

namespace fero {

TEST(EulaInfo, HandsItsTextsToTheAgreementDialog) {
  EulaInfo eula{u"1004130.en", u"{\\rtf1 x}", u"Title", u"Describe", u"&Accept", u"&Decline", 40, 50};
  AgreementDialogTexts texts = agreementDialogTexts(eula);
  EXPECT_EQ(texts.title, u"Title");
  EXPECT_EQ(texts.description, u"Describe");
  EXPECT_EQ(texts.acceptLabel, u"&Accept");
  EXPECT_EQ(texts.declineLabel, u"&Decline");
  EXPECT_EQ(texts.acceptButtonWidth, 40);
  EXPECT_EQ(texts.declineButtonWidth, 50);
}

}  // namespace fero
