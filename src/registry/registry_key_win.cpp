#include <vector>

#include "base/error.h"
#include "base/file_path.h"
#include "base/log_entry.h"
#include "base/system_library.h"
#include "base/values.h"
#include "base/wide.h"
#include "base/win_error.h"
#include "registry/registry_key.h"

namespace fero {

namespace {

// How often a read retries with a larger buffer before it gives up.
constexpr int kMaxEnlargements = 10;

const wchar_t* wideOrNull(const RegistryName& name) { return name ? wide(*name) : nullptr; }

// A registry link keeps its target's path in this value, of type REG_LINK.
constexpr wchar_t kLinkValueName[] = L"SymbolicLinkValue";

using NtDeleteKeyCall = LONG(NTAPI*)(HANDLE);
using NtStatusToErrorCall = ULONG(NTAPI*)(LONG);

std::vector<std::u16string> pathNames(const std::u16string& path) {
  std::vector<std::u16string> names;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = path.find(u'\\', start);
    std::u16string name = path.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (!name.empty()) names.push_back(std::move(name));
    if (end == std::u16string::npos) return names;
    start = end + 1;
  }
}

// Windows makes "Software\Classes" of every user's hive a link to that user's class store.
bool isUserClassStore(const std::vector<std::u16string>& names, std::size_t count) {
  return count == 2 && equalsIgnoringCase(names[0], u"Software") && equalsIgnoringCase(names[1], u"Classes");
}

std::u16string joinedNames(const std::vector<std::u16string>& names, std::size_t count) {
  std::u16string path;
  for (std::size_t i = 0; i < count; ++i) path += (i == 0 ? u"" : u"\\") + names[i];
  return path;
}

RegistryKeyHandle openOrCreateUnfollowed(HKEY parent, const std::u16string& name, REGSAM access, bool create) {
  HKEY key = nullptr;
  if (create) {
    checkIoStatus(RegCreateKeyExW(parent, wide(name), 0, nullptr, REG_OPTION_NON_VOLATILE | REG_OPTION_OPEN_LINK,
                                  access | KEY_QUERY_VALUE, nullptr, &key, nullptr));
  } else {
    checkIoStatus(RegOpenKeyExW(parent, wide(name), REG_OPTION_OPEN_LINK, access | KEY_QUERY_VALUE, &key));
  }
  return RegistryKeyHandle(key);
}

RegistryKeyHandle ownedKey(HKEY parent, const std::u16string& path, REGSAM access, bool create) {
  const std::vector<std::u16string> names = pathNames(path);
  if (names.empty()) throwIoError(ERROR_INVALID_PARAMETER, path);
  RegistryKeyHandle current;
  for (std::size_t i = 0; i < names.size(); ++i) {
    HKEY above = i == 0 ? parent : current.get();
    const REGSAM stepAccess = i + 1 == names.size() ? access : KEY_ENUMERATE_SUB_KEYS | (create ? KEY_CREATE_SUB_KEY : 0);
    RegistryKeyHandle next = openOrCreateUnfollowed(above, names[i], stepAccess, create);
    if (isRegistryLink(next.get())) {
      if (isUserClassStore(names, i + 1)) {
        next = create ? createKey(above, names[i], stepAccess) : openKey(above, names[i], stepAccess);
      } else {
        const std::u16string shown = joinedNames(names, i + 1);
        log({"Refuses to use the registry key ", shown, ": it is a link"}, kLogWarning, u"regmisc");
        throwIoError(kErrorStoppedOnLink, shown);
      }
    }
    current = std::move(next);
  }
  return current;
}

}  // namespace

RegistryKeyHandle openKey(HKEY parent, const RegistryName& name, REGSAM access) {
  if (!name) return RegistryKeyHandle();
  HKEY key = nullptr;
  checkIoStatus(RegOpenKeyExW(parent, wide(*name), 0, access, &key));
  return RegistryKeyHandle(key);
}

RegistryKeyHandle createKey(HKEY parent, const RegistryName& name, REGSAM access) {
  if (!name) return RegistryKeyHandle();
  HKEY key = nullptr;
  checkIoStatus(RegCreateKeyExW(parent, wide(*name), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                                nullptr));
  return RegistryKeyHandle(key);
}

std::optional<std::u16string> subKeyName(HKEY key, DWORD index) {
  // Key names are limited to 255 characters, so one buffer always suffices.
  wchar_t name[256];
  DWORD length = 256;
  LONG status = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
  if (status == ERROR_NO_MORE_ITEMS) return std::nullopt;
  checkIoStatus(status);
  return fromWide(name, length);
}

std::optional<std::u16string> valueName(HKEY key, DWORD index) {
  return registry_detail::valueName(key, index, RegEnumValueW);
}

std::optional<std::u16string> registry_detail::valueName(HKEY key, DWORD index, EnumValueCall call) {
  DWORD room = 15;
  for (int enlargements = 0;; ++enlargements) {
    std::vector<wchar_t> buffer(room + 1);
    DWORD length = room + 1;
    LONG status = call(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) return std::nullopt;
    if (status != ERROR_MORE_DATA) {
      checkIoStatus(status);
      return fromWide(buffer.data(), length);
    }
    if (enlargements == kMaxEnlargements) throwIoError(ERROR_MORE_DATA);
    room = 4 * room + 3;
  }
}

RegistryValue queryValue(HKEY key, const RegistryName& name) {
  return registry_detail::queryValue(key, name, RegQueryValueExW);
}

RegistryValue registry_detail::queryValue(HKEY key, const RegistryName& name, QueryValueCall call) {
  DWORD working = 32;
  for (int attempts = 0;; ++attempts) {
    // The spare bytes tell a complete read (reported size below the offer) from an exact fit.
    DWORD offered = working + 4;
    std::vector<std::uint8_t> buffer(offered);
    DWORD type = 0;
    DWORD size = offered;
    LONG status = call(key, wideOrNull(name), nullptr, &type, buffer.data(), &size);
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) throwIoError(static_cast<std::uint32_t>(status));
    if (status == ERROR_SUCCESS && size < offered) {
      buffer.resize(size);
      return RegistryValue{type, std::move(buffer)};
    }
    if (attempts == kMaxEnlargements) throwIoError(ERROR_MORE_DATA);
    working = size;
  }
}

void setValue(HKEY key, const RegistryName& name, std::uint32_t type, const std::uint8_t* bytes, std::size_t count) {
  checkIoStatus(RegSetValueExW(key, wideOrNull(name), 0, type, bytes, static_cast<DWORD>(count)));
}

void deleteKey(HKEY parent, const RegistryName& name) {
  if (!name) return;
  checkIoStatus(RegDeleteKeyW(parent, wide(*name)));
}

void deleteValue(HKEY key, const RegistryName& name) {
  if (!name) return;
  checkIoStatus(RegDeleteValueW(key, wide(*name)));
}

RegistryKeyHandle openOwnedKey(HKEY parent, const std::u16string& path, REGSAM access) {
  return ownedKey(parent, path, access, false);
}

RegistryKeyHandle createOwnedKey(HKEY parent, const std::u16string& path, REGSAM access) {
  return ownedKey(parent, path, access, true);
}

UnfollowedKey openUnfollowedKey(HKEY parent, const std::u16string& name, REGSAM access) {
  UnfollowedKey opened;
  opened.handle = openOrCreateUnfollowed(parent, name, access, false);
  opened.isLink = isRegistryLink(opened.handle.get());
  return opened;
}

bool isRegistryLink(HKEY key) {
  DWORD type = REG_NONE;
  LONG status = RegQueryValueExW(key, kLinkValueName, nullptr, &type, nullptr, nullptr);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  // Any other answer (the value there, or unreadable) counts as a link: refusing is the safe side.
  return true;
}

void deleteKeyThrough(HKEY key) {
  // RegDeleteKeyW takes a name and follows a link at it; only the native call acts on the handle.
  static const NtDeleteKeyCall deleteCall = systemFunction<NtDeleteKeyCall>(L"ntdll.dll", "NtDeleteKey");
  static const NtStatusToErrorCall toError =
      systemFunction<NtStatusToErrorCall>(L"ntdll.dll", "RtlNtStatusToDosError");
  if (deleteCall == nullptr || toError == nullptr) throwIoError(ERROR_PROC_NOT_FOUND);
  LONG status = deleteCall(key);
  if (status != 0) throwIoError(toError(status));
}

void deleteOwnedKey(HKEY parent, const std::u16string& name) {
  UnfollowedKey key = openUnfollowedKey(parent, name, DELETE);
  if (key.isLink) {
    log({"The registry key ", name, " is a link; deletes the link alone, not what it leads to"}, kLogWarning,
        u"regmisc");
  }
  deleteKeyThrough(key.handle.get());
}

void writeValue(const RegistryValue& value, HKEY key, const RegistryName& name) {
  setValue(key, name, value.type, value.data.data(), value.data.size());
}

RegistryValue readValue(HKEY key, const RegistryName& name) { return queryValue(key, name); }

std::u16string valueText(const RegistryValue& value) {
  std::u16string text = storedText(value);
  if (value.type != kRegExpandSz) return text;
  DWORD room = static_cast<DWORD>(text.size());
  for (int attempts = 0; attempts <= kMaxEnlargements; ++attempts) {
    std::vector<wchar_t> buffer(room + 1);
    DWORD needed = ExpandEnvironmentStringsW(wide(text), buffer.data(), room);
    if (needed == 0) throwLastSystemError();
    if (needed <= room) return fromWide(buffer.data(), needed - 1);
    room = needed;
  }
  return text;
}

}  // namespace fero
