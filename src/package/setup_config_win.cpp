/*
 * Reads the installer's embedded RT_RCDATA resources through the Win32 resource API, either copied
 * or as views into the loaded module. It chooses which payload resource to read, and builds the
 * setup configuration for the user's default language with its installation directory.
 */
#include "package/setup_config_win.h"

#include <windows.h>

#include "base/error.h"
#include "base/values.h"
#include "base/win_error.h"
#include "package/compressed_payload_reader.h"
#include "package/install_dir_win.h"

namespace fero {

namespace {

HMODULE moduleOrProgram(void* module) {
  return module != nullptr ? static_cast<HMODULE>(module) : GetModuleHandleW(nullptr);
}

HRSRC findResource(int number, HMODULE self) {
  // The resource id is passed as the string "#<number>" and the type as "#10", RT_RCDATA's number,
  // in the neutral language only.
  std::u16string name = concat({"#", toDecimal(number)});
  return FindResourceExW(self, L"#10", reinterpret_cast<const wchar_t*>(name.c_str()),
                         MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

std::string_view lockResource(int number, void* module) {
  HMODULE self = moduleOrProgram(module);
  HRSRC found = findResource(number, self);
  if (found == nullptr) throwLastIoError();
  DWORD size = SizeofResource(self, found);
  // An empty resource is treated as a failure, reported with the last Windows error.
  if (size == 0) throwLastIoError();
  HGLOBAL loaded = LoadResource(self, found);
  if (loaded == nullptr) throwLastIoError();
  const void* bytes = LockResource(loaded);
  if (bytes == nullptr) throw InputOutputError("LockResource returned NULL");
  // The view points into the module's image, so it stays valid only while the module is loaded.
  return {static_cast<const char*>(bytes), size};
}

}  // namespace

ByteArray loadResource(int number, void* module) { return ByteArray::copyOf(lockResource(number, module)); }

ByteArray loadResourceView(int number, void* module) {
  std::string_view bytes = lockResource(number, module);
  return ByteArray::wrap(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::unique_ptr<PayloadReader> openPayload(void* module) {
  // Only the presence of resource 10701 decides; when it is found, resource 10700 is not looked
  // at.
  if (findResource(kCompressedPayloadResource, moduleOrProgram(module)) != nullptr) {
    return std::make_unique<CompressedPayloadReader>(loadResourceView(kCompressedPayloadResource, module));
  }
  return std::make_unique<BufferPayloadReader>(loadResourceView(kPayloadResource, module));
}

SetupConfig readSetupConfig(const ByteArray& resource, bool silent, bool pminstall, const UserContext& user) {
  SetupConfig config = parseSetupConfig(resource, silent, GetUserDefaultLangID());
  config.installDir = determineInstallDir(pminstall, config.group, user);
  return config;
}

}  // namespace fero
