#include "registry/registry_script_win.h"

#include <vector>

#include "base/error.h"
#include "base/handles.h"
#include "base/log_entry.h"
#include "base/values.h"
#include "base/win_error.h"
#include "registry/registry_key.h"

namespace fero {

namespace {

// One key of the walk. A null `key` is the not-opened state: the key was entered but nothing
// below it has been addressed yet, or opening it failed, or it is a link.
struct WalkKey {
  RegistryKeyHandle owned;  // empty for the root, which the walk never closes
  HKEY key = nullptr;
  RegistryName name;
  bool isLink = false;
  // The first key of a script may be a path of several levels.
  bool isFirst = false;
};

// Opens the key without following a link. A link is left closed: nothing below it is walked.
void openPending(WalkKey& current, const WalkKey& parent) {
  try {
    if (parent.key == nullptr) throwIoError(ERROR_INVALID_HANDLE);
    if (current.isFirst) {
      current.owned = openOwnedKey(parent.key, *current.name, DELETE);
    } else {
      UnfollowedKey opened = openUnfollowedKey(parent.key, *current.name, DELETE);
      current.owned = std::move(opened.handle);
      current.isLink = opened.isLink;
    }
    if (current.isLink) {
      log({"The registry key ", *current.name, " is a link; nothing below it is removed"}, kLogWarning, u"regmisc");
      return;
    }
    current.key = current.owned.get();
  } catch (const IoError& error) {
    log({"When opening ", current.name.value_or(u"null"), ": ", error.text()}, kLogInfo, u"regmisc");
  }
}

// Deletes the key of the tree through the handle it was opened with; a link goes as a link.
void deleteWalkedKey(WalkKey& child, const WalkKey& parent) {
  try {
    if (!child.owned && child.isFirst) child.owned = openOwnedKey(parent.key, *child.name, DELETE);
    if (!child.owned) {
      UnfollowedKey opened = openUnfollowedKey(parent.key, *child.name, DELETE);
      child.owned = std::move(opened.handle);
      child.isLink = opened.isLink;
    }
    if (child.isLink) {
      log({"The registry key ", *child.name, " is a link; deletes the link alone, not what it leads to"}, kLogWarning,
          u"regmisc");
    }
    deleteKeyThrough(child.owned.get());
  } catch (const IoError& error) {
    log({"When deleting ", child.name.value_or(u"null"), ": ", error.text()}, kLogInfo, u"regmisc");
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
        if (current.key == nullptr && !stack.empty() && !current.owned) openPending(current, stack.back());
        stack.push_back(std::move(current));
        current = WalkKey();
        current.name = item.name;
        current.isFirst = stack.size() == 1;
        break;
      case RegistryScript::Kind::kSetValue:
        break;
      case RegistryScript::Kind::kCloseKey:
      case RegistryScript::Kind::kCloseSharedKey: {
        if (stack.empty()) throw DataError("Registry script closes more keys than it opens");
        WalkKey child = std::move(current);
        current = std::move(stack.back());
        stack.pop_back();
        if (item.kind == RegistryScript::Kind::kCloseKey && current.key != nullptr) deleteWalkedKey(child, current);
        break;
      }
    }
  }
}

}  // namespace fero
