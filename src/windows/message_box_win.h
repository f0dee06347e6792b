// The installer's message box: a localized message under the product caption or, in a silent
// run, only a log line and the answer given for the user.
#pragma once

#include <string>

#include "base/message.h"
#include "base/user_prompt.h"

namespace fero {

// What a message box needs from the configuration.
struct MessageBoxSettings {
  MessageTable messages;  // the chosen language's table
  std::u16string group;   // the release group, for the caption
  bool silent = false;
};

// Shows `message` with a MessageBoxW `style` and returns the button id, or `silentAnswer` in a
// silent run. A box that the system cannot show raises a SystemError.
int showMessage(const MessageBoxSettings& settings, const Message& message, unsigned style, int silentAnswer);

// The prompt that file placement, shortcuts and removal ask the user through.
class MessageBoxPrompt : public UserPrompt {
 public:
  explicit MessageBoxPrompt(MessageBoxSettings settings) : settings_(std::move(settings)) {}
  int ask(const Message& message, unsigned style, int silentAnswer) override {
    return showMessage(settings_, message, style, silentAnswer);
  }

 private:
  MessageBoxSettings settings_;
};

}  // namespace fero
