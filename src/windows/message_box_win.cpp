/*
 * Shows a localized message in a system message box, or in a silent run only logs it and returns
 * the given answer; both paths log the text first.
 */
#include "windows/message_box_win.h"

#include <string>

#include "base/log_entry.h"
#include "base/utf8.h"
#include "base/values.h"
#include "windows/guiapi_win.h"

namespace fero {

namespace {

std::u16string answerName(int answer) {
  switch (answer) {
    case kAnswerOk:
      return u"Ok";
    case kAnswerCancel:
      return u"Cancel";
    case kAnswerRetry:
      return u"Retry";
    case kAnswerYes:
      return u"Yes";
    case kAnswerNo:
      return u"No";
    default:
      // Button ids without a name are logged as their number, so IDIGNORE appears as 5.
      return fromAscii(std::to_string(answer));
  }
}

}  // namespace

int showMessage(const MessageBoxSettings& settings, const Message& message, unsigned style, int silentAnswer) {
  std::u16string text = message.text(settings.messages);
  log({"Shows messages box ", message.describe(), " localized ", text}, kLogInfo, u"");
  if (settings.silent) {
    log({"Does not show messagebox anyway as we are silent - consider user to have selected ",
         fromAscii(std::to_string(silentAnswer))},
        kLogInfo, u"");
    return silentAnswer;
  }
  // The caption is fetched only when a box will be shown, from the InstallDialogCaption entry with
  // the release group as argument.
  std::u16string caption = LocalizedMessage("InstallDialogCaption", settings.group).text(settings.messages);
  int answer = messageBox(nullptr, text, caption, style);
  log({"Return values from message box was ", answerName(answer)}, kLogInfo, u"");
  return answer;
}

}  // namespace fero
