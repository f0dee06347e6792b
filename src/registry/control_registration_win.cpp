#include "registry/control_registration_win.h"

#include "base/error.h"
#include "base/log_entry.h"
#include "base/values.h"
#include "registry/control_registration.h"
#include "registry/registry_key.h"
#include "registry/registry_script_win.h"

namespace fero {

namespace {

constexpr const char16_t* kAppIdPath = u"Software\\Classes\\AppID";
constexpr const char16_t* kLibraryAppIdKey = u"activex.DLL";

// The AppID key of the library's file name is shared by all groups: the group registered last
// owns it. It goes with this group's registration only when it names this group's AppID.
void removeLibraryAppId(const std::u16string& typeLibraryId, HKEY root) {
  try {
    RegistryKeyHandle appIds = openOwnedKey(root, kAppIdPath, KEY_ENUMERATE_SUB_KEYS);
    UnfollowedKey library = openUnfollowedKey(appIds.get(), kLibraryAppIdKey, DELETE);
    // A link there belongs to whoever made it: neither it nor its target is this group's.
    if (library.isLink) {
      log({"The registry key ", kLibraryAppIdKey, " is a link; it is left alone"}, kLogWarning, u"regmisc");
      return;
    }
    const RegistryValue owner = readValue(library.handle.get(), u"AppID");
    if (owner.type != kRegSz || storedText(owner) != concat({"{", typeLibraryId, "}"})) return;
    deleteKeyThrough(library.handle.get());
  } catch (const IoError& error) {
    log({"When deleting ", kLibraryAppIdKey, ": ", error.text()}, kLogInfo, u"regmisc");
  }
}

// Deletes the last key of the path; every key on the way is opened without following links.
void deleteOwnedPath(HKEY root, const std::u16string& path) {
  const std::size_t last = path.rfind(u'\\');
  RegistryKeyHandle parent = openOwnedKey(root, path.substr(0, last), KEY_ENUMERATE_SUB_KEYS);
  deleteOwnedKey(parent.get(), path.substr(last + 1));
}

}  // namespace

void removeControl(const std::u16string& group, HKEY root) {
  const ControlGuids guids = controlGuids(group);
  removeScript(controlScript(group, guids, std::nullopt), root);
  removeLibraryAppId(guids.typeLibraryId, root);
}

void preapproveControl(const std::u16string& group) {
  try {
    createOwnedKey(HKEY_LOCAL_MACHINE, preapprovalPath(group), KEY_CREATE_SUB_KEY);
  } catch (const IoError& error) {
    log({"When installing approved guid in local_macine: ", error.text()}, kLogWarning, u"");
  }
}

void removePreapproval(const std::u16string& group) {
  const std::u16string path = preapprovalPath(group);
  try {
    deleteOwnedPath(HKEY_LOCAL_MACHINE, path);
  } catch (const IoError& error) {
    log({"When deleting key ", path, ": ", error.text()}, kLogInfo, u"");
  }
}

void removeElevationPolicy(HKEY root) { deleteOwnedPath(root, elevationPolicyPath()); }

}  // namespace fero
