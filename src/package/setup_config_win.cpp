#include "package/setup_config_win.h"

#include <windows.h>

#include "base/error.h"
#include "base/values.h"
#include "base/win_error.h"
#include "package/install_dir_win.h"

namespace fero {

ByteArray loadResource(int number) {
  std::u16string name = u"#" + toDecimal(number);
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceExW(self, L"#10", reinterpret_cast<const wchar_t*>(name.c_str()),
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  if (found == nullptr) throwLastIoError();
  DWORD size = SizeofResource(self, found);
  if (size == 0) throwLastIoError();
  HGLOBAL loaded = LoadResource(self, found);
  if (loaded == nullptr) throwLastIoError();
  const void* bytes = LockResource(loaded);
  if (bytes == nullptr) throw InputOutputError(u"LockResource returned NULL");
  return ByteArray::copyOf(static_cast<const std::uint8_t*>(bytes), size);
}

SetupConfig readSetupConfig(const ByteArray& resource, bool silent, bool pminstall, const UserContext& user) {
  SetupConfig config = parseSetupConfig(resource, silent, GetUserDefaultLangID());
  config.installDir = determineInstallDir(pminstall, config.group, user);
  return config;
}

}  // namespace fero
