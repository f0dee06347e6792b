#include "registry/registry_key.h"

#include <vector>

#include "base/error.h"
#include "base/wide.h"
#include "base/win_error.h"

namespace fero {

namespace {

// How often a read retries with a larger buffer before it gives up.
constexpr int kMaxEnlargements = 10;

const wchar_t* wideOrNull(const RegistryName& name) { return name ? wide(*name) : nullptr; }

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
