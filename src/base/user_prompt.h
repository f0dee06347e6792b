// Asking the user a question through a message box. File placement, shortcuts and removal take
// a prompt; the windows module supplies the one that shows localized message boxes (and, in a
// silent run, logs and answers for the user); tests supply scripted ones.
#pragma once

#include "base/message.h"

namespace fero {

// Message box styles and answers used by the installer.
inline constexpr unsigned kStyleOk = 0;
inline constexpr unsigned kStyleOkStop = 0x10;
inline constexpr unsigned kStyleAbortRetryIgnore = 2;
inline constexpr unsigned kStyleYesNoCancel = 3;
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerAbort = 3;
inline constexpr int kAnswerRetry = 4;
inline constexpr int kAnswerIgnore = 5;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

class UserPrompt {
 public:
  virtual ~UserPrompt() = default;
  // Shows the message with the style and returns the button chosen; a silent run returns
  // `silentAnswer` without showing anything.
  virtual int ask(const Message& message, unsigned style, int silentAnswer) = 0;
};

}  // namespace fero
