// Hands the chosen agreement to the agreement dialog.
#pragma once

#include "package/setup_config.h"
#include "windows/agreement_dialog_win.h"

namespace fero {

inline AgreementDialogTexts agreementDialogTexts(const EulaInfo& eula) {
  return {eula.title, eula.description, eula.acceptLabel, eula.declineLabel, eula.acceptButtonWidth,
          eula.declineButtonWidth};
}

// Shows the agreement of the chosen language; true when the user accepted it.
inline bool showEula(const EulaInfo& eula) { return showAgreement(agreementDialogTexts(eula), eula.rtfText); }

}  // namespace fero
