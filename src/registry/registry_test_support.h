// Helpers shared by the registry module's Windows tests: a private test key, a writer that registers a script's tree the way the installed client does, and a listing of a
// tree for key-by-key comparisons.
#pragma once

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/log_capture_test_support.h"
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
