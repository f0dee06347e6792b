// Helpers shared by the registry module's Windows tests: a private test key, a writer that registers a script's tree the way the installed client does, and a listing of a
// tree for key-by-key comparisons.
#pragma once

#include <windows.h>
// after windows.h, which it builds on
#include <sddl.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/handles.h"
#include "base/win_error.h"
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

// The native path of HKEY_CURRENT_USER\path, the form a registry link holds.
inline std::u16string userKeyNativePath(const std::u16string& path) {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) throwLastSystemError();
  TokenHandle token(opened);
  std::vector<BYTE> user(512);
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenUser, user.data(), static_cast<DWORD>(user.size()), &size)) {
    throwLastSystemError();
  }
  wchar_t* sid = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
    throwLastSystemError();
  }
  std::u16string text = u"\\Registry\\User\\" + fromWide(sid) + u"\\" + path;
  LocalFree(sid);
  return text;
}

// A registry link (REG_OPTION_CREATE_LINK) at root\path to HKEY_CURRENT_USER\target, made
// volatile and removed as a link afterwards, so its target is never touched by the clean-up.
class RegistryLink {
 public:
  RegistryLink(HKEY root, const std::u16string& path, const std::u16string& target) : root_(root), path_(path) {
    HKEY created = nullptr;
    made_ = RegCreateKeyExW(root, wide(path), 0, nullptr, REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &created, nullptr) == ERROR_SUCCESS;
    if (!made_) return;
    RegistryKeyHandle key(created);
    const std::u16string native = userKeyNativePath(target);
    made_ = RegSetValueExW(key.get(), L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(native.data()),
                           static_cast<DWORD>(native.size() * 2)) == ERROR_SUCCESS;
  }
  ~RegistryLink() { remove(root_, path_); }
  RegistryLink(const RegistryLink&) = delete;
  RegistryLink& operator=(const RegistryLink&) = delete;

  bool made() const { return made_; }
  // Whether a link (not a key) is at the path now.
  static bool isThere(HKEY root, const std::u16string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, wide(path), REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD type = REG_NONE;
    bool link = RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
                type == REG_LINK;
    RegCloseKey(key);
    return link;
  }

 private:
  static void remove(HKEY root, const std::u16string& path) {
    using DeleteCall = LONG(NTAPI*)(HANDLE);
    static const DeleteCall deleteKey =
        reinterpret_cast<DeleteCall>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, wide(path), REG_OPTION_OPEN_LINK, DELETE | KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
      return;
    }
    RegistryKeyHandle key(opened);
    if (isThere(root, path)) deleteKey(key.get());
  }
  HKEY root_;
  std::u16string path_;
  bool made_ = false;
};

// Another program's key, HKCU\Software\FerovaneTest\<name>: a value "Mine" and subkeys named
// like the installer's own, the bait for a link at one of the installer's keys.
class VictimKey {
 public:
  explicit VictimKey(const std::u16string& name, bool withSubkeys = true) : key_(name) {
    RegSetValueExW(key_.get(), L"Mine", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"data"), 10);
    if (withSubkeys) {
      for (const char16_t* sub : {u"InprocServer32", u"command", u"00 x\\00 y", u"Sub\\Deep"}) {
        createTestKey(key_.get(), sub);
      }
    }
    keys_ = keysBelow(HKEY_CURRENT_USER, key_.path());
  }
  const std::u16string& path() const { return key_.path(); }
  // Its value and every subkey are as they were, and nothing was added.
  bool untouched() const {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(key_.path()), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD values = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    wchar_t data[16] = {};
    DWORD size = sizeof data;
    bool mine = RegQueryValueExW(key, L"Mine", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS &&
                std::wstring(data) == L"data";
    RegCloseKey(key);
    return mine && values == 1 && keysBelow(HKEY_CURRENT_USER, key_.path()) == keys_;
  }

 private:
  TestKey key_;
  std::vector<std::u16string> keys_;
};

}  // namespace fero::test
