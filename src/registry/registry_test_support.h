// Helpers shared by the registry module's Windows tests: a private test key, a log capture, a
// writer that registers a script's tree the way the installed client does, and a listing of a
// tree for key-by-key comparisons.
#pragma once

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/log_entry.h"
#include "base/wide.h"
#include "registry/registry_script.h"

namespace fero::test {

// HKCU\Software\FerovaneTest\<name>, created empty and removed with everything below it.
class TestKey {
 public:
  explicit TestKey(const std::u16string& name) : path_(u"Software\\FerovaneTest\\" + name) {
    RegDeleteTreeW(HKEY_CURRENT_USER, wide(path_));
    RegCreateKeyExW(HKEY_CURRENT_USER, wide(path_), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  }
  ~TestKey() {
    if (key_ != nullptr) RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, wide(path_));
  }
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;

  HKEY get() const { return key_; }
  const std::u16string& path() const { return path_; }

 private:
  std::u16string path_;
  HKEY key_ = nullptr;
};

struct LogLine {
  std::u16string text;  // the message, or for an error: description + " | " + error text
  LogLevel level;
  std::u16string group;
};

// Captures every log call while it lives.
class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    setLogHandler(&LogCapture::handle);
  }
  ~LogCapture() { setLogHandler(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& all() const { return lines(); }
  std::vector<std::u16string> texts() const {
    std::vector<std::u16string> result;
    for (const LogLine& line : lines()) result.push_back(line.text);
    return result;
  }
  // The lines whose text starts with the prefix.
  std::vector<std::u16string> startingWith(const std::u16string& prefix) const {
    std::vector<std::u16string> result;
    for (const LogLine& line : lines()) {
      if (line.text.compare(0, prefix.size(), prefix) == 0) result.push_back(line.text);
    }
    return result;
  }
  void clear() { lines().clear(); }

 private:
  static std::vector<LogLine>& lines() {
    static std::vector<LogLine> captured;
    return captured;
  }
  static void handle(const LogCall& call);
};

inline std::u16string errorTextForLog(const LogCall& call) {
  std::u16string text(call.description);
  if (call.error != nullptr) text += u" | " + call.error->text();
  return text;
}

inline void LogCapture::handle(const LogCall& call) {
  std::u16string text = call.hasText ? std::u16string(call.text) : errorTextForLog(call);
  lines().push_back({std::move(text), call.level, std::u16string(call.group)});
}

// Writes the keys and values of a script below root, as the component that owns the
// registration does. Absent data is written as an empty text.
inline void writeScript(const RegistryScript& script, HKEY root) {
  std::vector<HKEY> stack{root};
  for (const RegistryScript::Item& item : script.items()) {
    switch (item.kind) {
      case RegistryScript::Kind::kOpenKey: {
        HKEY key = nullptr;
        RegCreateKeyExW(stack.back(), wide(item.name), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        stack.push_back(key);
        break;
      }
      case RegistryScript::Kind::kSetValue: {
        std::u16string data = item.data.value_or(u"");
        RegSetValueExW(stack.back(), wide(item.name), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * 2));
        break;
      }
      case RegistryScript::Kind::kCloseKey:
      case RegistryScript::Kind::kCloseSharedKey:
        RegCloseKey(stack.back());
        stack.pop_back();
        break;
    }
  }
}

inline void createTestKey(HKEY root, const std::u16string& path) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, wide(path), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    RegCloseKey(key);
  }
}

inline bool keyExists(HKEY root, const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, wide(path), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Every key below root\path (path itself excluded), as paths relative to root\path, sorted.
inline std::vector<std::u16string> keysBelow(HKEY root, const std::u16string& path) {
  std::vector<std::u16string> result;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, wide(path), 0, KEY_READ, &key) != ERROR_SUCCESS) return result;
  std::vector<std::u16string> children;
  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    DWORD length = 256;
    if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    children.push_back(fromWide(name, length));
  }
  RegCloseKey(key);
  for (const std::u16string& child : children) {
    result.push_back(child);
    for (const std::u16string& below : keysBelow(root, path.empty() ? child : path + u"\\" + child)) result.push_back(child + u"\\" + below);
  }
  std::sort(result.begin(), result.end());
  return result;
}

}  // namespace fero::test
