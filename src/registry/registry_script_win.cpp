#include "registry/registry_script_win.h"

#include <vector>

#include "base/error.h"
#include "base/handles.h"
#include "base/log_entry.h"
#include "base/win_error.h"
#include "registry/registry_key.h"

namespace fero {

namespace {

// One key of the walk. A null `key` is the not-opened state: the key was entered but nothing
// below it has been addressed yet, or opening it failed.
struct WalkKey {
  RegistryKeyHandle owned;  // empty for the root, which the walk never closes
  HKEY key = nullptr;
  RegistryName name;
};

void openPending(WalkKey& current, const WalkKey& parent) {
  try {
    if (parent.key == nullptr) throwIoError(ERROR_INVALID_HANDLE);
    current.owned = openKey(parent.key, current.name, DELETE);
    current.key = current.owned.get();
  } catch (const IoError& error) {
    log(u"When opening " + current.name.value_or(u"null") + u": " + error.text(), kLogInfo, u"regmisc");
  }
}

}  // namespace

void removeScript(const RegistryScript& script, HKEY root) {
  WalkKey current;
  current.key = root;
  std::vector<WalkKey> stack;
  for (const RegistryScript::Item& item : script.items()) {
    switch (item.kind) {
      case RegistryScript::Kind::kOpenKey:
        if (current.key == nullptr && !stack.empty()) openPending(current, stack.back());
        stack.push_back(std::move(current));
        current = WalkKey();
        current.name = item.name;
        break;
      case RegistryScript::Kind::kSetValue:
        break;
      case RegistryScript::Kind::kCloseKey:
      case RegistryScript::Kind::kCloseSharedKey: {
        if (stack.empty()) throw DataError(u"Registry script closes more keys than it opens");
        current.owned.reset();
        RegistryName child = std::move(current.name);
        current = std::move(stack.back());
        stack.pop_back();
        if (item.kind == RegistryScript::Kind::kCloseKey && current.key != nullptr) {
          try {
            deleteKey(current.key, child);
          } catch (const IoError& error) {
            log(u"When deleting " + child.value_or(u"null") + u": " + error.text(), kLogInfo, u"regmisc");
          }
        }
        break;
      }
    }
  }
}

}  // namespace fero
