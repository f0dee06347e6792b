// Texts for message boxes and dialogs: a key plus arguments, resolved in the chosen language's
// table only when shown.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/text_part.h"

namespace fero {

using MessageTable = std::map<std::u16string, std::u16string>;

class Message {
 public:
  virtual ~Message() = default;
  // A text for logs.
  virtual std::u16string describe() const = 0;
  // The text to show, from the chosen language's table.
  virtual std::u16string text(const MessageTable& table) const = 0;
};

class LocalizedMessage : public Message {
 public:
  explicit LocalizedMessage(TextPart key, std::optional<std::vector<std::u16string>> arguments = std::nullopt);
  LocalizedMessage(TextPart key, std::u16string argument);
  LocalizedMessage(TextPart key, std::u16string first, std::u16string second);

  const std::u16string& key() const { return key_; }
  std::u16string describe() const override;
  // Missing key: logs "Missing translation for <key>" at ERROR and shows describe().
  std::u16string text(const MessageTable& table) const override;

 private:
  std::u16string key_;
  std::optional<std::vector<std::u16string>> arguments_;
};

class FixedMessage : public Message {
 public:
  explicit FixedMessage(std::u16string text) : text_(std::move(text)) {}
  // A text of plain ASCII (a literal).
  explicit FixedMessage(const char* asciiText);
  std::u16string describe() const override { return text_; }
  std::u16string text(const MessageTable&) const override { return text_; }

 private:
  std::u16string text_;
};

// Replaces "%1".."%9" and "%a".."%z" (10..35) with arguments; "%0" is the format itself and
// "%%" a single "%". Problems are logged in group "StringMisc"; a text is always produced.
// An absent argument prints as "null".
std::u16string formatMessage(const std::u16string& format, const std::vector<std::optional<std::u16string>>& arguments);
std::u16string formatMessage(const std::u16string& format, const std::vector<std::u16string>& arguments);

}  // namespace fero
