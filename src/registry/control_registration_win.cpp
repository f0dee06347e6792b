#include "registry/control_registration_win.h"

#include "base/error.h"
#include "base/log_entry.h"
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
    RegistryKeyHandle appIds = openKey(root, kAppIdPath, DELETE | KEY_QUERY_VALUE);
    RegistryKeyHandle library = openKey(appIds.get(), kLibraryAppIdKey, KEY_QUERY_VALUE);
    const RegistryValue owner = readValue(library.get(), u"AppID");
    library.reset();
    if (owner.type != kRegSz || storedText(owner) != u"{" + typeLibraryId + u"}") return;
    deleteKey(appIds.get(), kLibraryAppIdKey);
  } catch (const IoError& error) {
    log(u"When deleting " + std::u16string(kLibraryAppIdKey) + u": " + error.text(), kLogInfo, u"regmisc");
  }
}

}  // namespace

void removeControl(const std::u16string& group, HKEY root) {
  const ControlGuids guids = controlGuids(group);
  removeScript(controlScript(group, guids, std::nullopt), root);
  removeLibraryAppId(guids.typeLibraryId, root);
}

void preapproveControl(const std::u16string& group) {
  try {
    createKey(HKEY_LOCAL_MACHINE, preapprovalPath(group), KEY_CREATE_SUB_KEY);
  } catch (const IoError& error) {
    log(u"When installing approved guid in local_macine: " + error.text(), kLogWarning, u"");
  }
}

void removePreapproval(const std::u16string& group) {
  const std::u16string path = preapprovalPath(group);
  try {
    deleteKey(HKEY_LOCAL_MACHINE, path);
  } catch (const IoError& error) {
    log(u"When deleting key " + path + u": " + error.text(), kLogInfo, u"");
  }
}

void removeElevationPolicy(HKEY root) { deleteKey(root, elevationPolicyPath()); }

}  // namespace fero
