// The dialogs the installer shows: the licence agreement and the Silverlight offer.
#pragma once

#include <optional>
#include <string>

#include "base/message.h"

namespace fero {

// What the agreement dialog shows, taken from the agreement of the chosen language in the
// package configuration: the window title, the line above the text, the two button labels and
// their widths in dialog units (40 when the configuration names none).
struct AgreementDialogTexts {
  std::u16string title;
  std::u16string description;
  std::u16string acceptLabel;
  std::u16string declineLabel;
  int acceptButtonWidth = 40;
  int declineButtonWidth = 40;
};

// The dialog's controls.
inline constexpr int kAgreementDescriptionId = 10;
inline constexpr int kAgreementTextId = 13;
inline constexpr int kAgreementAcceptId = 14;
inline constexpr int kAgreementDeclineId = 15;
// The program's icon group.
inline constexpr int kProgramIconId = 10000;

// Shows the agreement's RTF text (nothing when absent) and returns whether the user accepted.
// Esc and the close box decline.
bool showAgreement(const AgreementDialogTexts& texts, const std::optional<std::u16string>& rtf);

inline constexpr int kOfferTextId = 10;
inline constexpr int kOfferInstallId = 11;
inline constexpr int kOfferCancelId = 12;

// Offers to install Silverlight after an installation; true when the user chose to install. The
// caption is the localized installer caption for the release group.
bool showSilverlightOffer(const MessageTable& messages, const std::u16string& group);

}  // namespace fero
