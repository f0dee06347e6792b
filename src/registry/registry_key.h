// The installer's only door to the Windows registry: thin wrappers over the advapi32 registry
// functions that turn every failure into an IoError carrying the Windows code. Predefined roots
// (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE) are passed as plain HKEYs and never closed; every key
// these functions open comes back in an owner that closes it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/handles.h"
#include "registry/registry_value.h"

namespace fero {

// An absent name (std::nullopt) makes openKey and createKey return the null handle and makes
// deleteKey and deleteValue do nothing, without calling Windows.
using RegistryName = std::optional<std::u16string>;

RegistryKeyHandle openKey(HKEY parent, const RegistryName& name, REGSAM access);
// Creates missing keys along the path; opens the key when it exists.
RegistryKeyHandle createKey(HKEY parent, const RegistryName& name, REGSAM access);
// The subkey name at the index, or none past the last one.
std::optional<std::u16string> subKeyName(HKEY key, DWORD index);
// The value name at the index, or none past the last one.
std::optional<std::u16string> valueName(HKEY key, DWORD index);
RegistryValue queryValue(HKEY key, const RegistryName& name);
void setValue(HKEY key, const RegistryName& name, std::uint32_t type, const std::uint8_t* bytes, std::size_t count);
// Deletes one key that has no subkeys.
void deleteKey(HKEY parent, const RegistryName& name);
void deleteValue(HKEY key, const RegistryName& name);

// Keys that the installer writes into or deletes are reached one name at a time with
// REG_OPTION_OPEN_LINK, so that a registry link (a key made with REG_OPTION_CREATE_LINK) is
// seen instead of followed: another program's keys behind it are never written or deleted.
// A link where such a key should be is refused with a WARNING in group "regmisc" and an IoError
// kErrorStoppedOnLink. The one link Windows itself makes, "Software\Classes" of a user's
// hive (the user's class store), is followed.
// ERROR_STOPPED_ON_SYMLINK, which MinGW's headers lack: "stopped after reaching a symbolic link".
inline constexpr std::uint32_t kErrorStoppedOnLink = 681;
RegistryKeyHandle openOwnedKey(HKEY parent, const std::u16string& path, REGSAM access);
// The same, creating missing keys along the path.
RegistryKeyHandle createOwnedKey(HKEY parent, const std::u16string& path, REGSAM access);

// One key opened without following a link; the handle has KEY_QUERY_VALUE besides the access
// asked for.
struct UnfollowedKey {
  RegistryKeyHandle handle;
  bool isLink = false;
};
UnfollowedKey openUnfollowedKey(HKEY parent, const std::u16string& name, REGSAM access);
// Whether a key opened with REG_OPTION_OPEN_LINK and KEY_QUERY_VALUE is a link.
bool isRegistryLink(HKEY key);
// Deletes the key the handle (with DELETE access) was opened on; a key with subkeys stays and
// raises an IoError. A handle opened on a link deletes the link, never what it leads to.
void deleteKeyThrough(HKEY key);
// Deletes one subkey without subkeys through a handle opened without following links. A link
// there is deleted as a link, with a WARNING naming it; its target is not touched.
void deleteOwnedKey(HKEY parent, const std::u16string& name);

void writeValue(const RegistryValue& value, HKEY key, const RegistryName& name);
RegistryValue readValue(HKEY key, const RegistryName& name);
// The value as text; REG_EXPAND_SZ has its environment references expanded. Other types log
// "Assertion failed" and raise a DataError.
std::u16string valueText(const RegistryValue& value);

namespace registry_detail {
// The growth rules of valueName and queryValue are defined against the Windows calls they make;
// these overloads take the call so that a test can watch the buffers offered.
using EnumValueCall = LONG(WINAPI*)(HKEY, DWORD, LPWSTR, LPDWORD, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
using QueryValueCall = LONG(WINAPI*)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
std::optional<std::u16string> valueName(HKEY key, DWORD index, EnumValueCall call);
RegistryValue queryValue(HKEY key, const RegistryName& name, QueryValueCall call);
}  // namespace registry_detail

}  // namespace fero
