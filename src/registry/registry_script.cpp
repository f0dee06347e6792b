#include "registry/registry_script.h"

namespace fero {

RegistryScript& RegistryScript::openKey(std::u16string name) {
  items_.push_back({Kind::kOpenKey, std::move(name), std::nullopt});
  return *this;
}

RegistryScript& RegistryScript::setValue(std::u16string name, std::optional<std::u16string> data) {
  items_.push_back({Kind::kSetValue, std::move(name), std::move(data)});
  return *this;
}

RegistryScript& RegistryScript::closeKey() {
  items_.push_back({Kind::kCloseKey, u"", std::nullopt});
  return *this;
}

RegistryScript& RegistryScript::closeSharedKey() {
  items_.push_back({Kind::kCloseSharedKey, u"", std::nullopt});
  return *this;
}

}  // namespace fero
