// Identity and registry layout of the client's browser control for each release group. The
// installed client registers the control; this installer only removes that registration and
// writes the browser's pre-approval key.
#pragma once

#include <optional>
#include <string>

#include "registry/registry_script.h"

namespace fero {

// GUIDs as 8-4-4-4-12 upper-case hexadecimal digits without braces.
struct ControlGuids {
  std::u16string classId;
  std::u16string interfaceId;
  std::u16string typeLibraryId;  // also the control's AppID
};

// Each lookup answers the group's GUID; a group that is not in the table logs
// "Unknown group: " + group at ERROR and answers the standard group's GUID.
std::u16string controlClassId(const std::u16string& group);
std::u16string controlInterfaceId(const std::u16string& group);
std::u16string controlTypeLibraryId(const std::u16string& group);
ControlGuids controlGuids(const std::u16string& group);

// The COM registration tree below a root; dllPath is absent in a script built for removal.
RegistryScript controlScript(const std::u16string& group, const std::optional<std::u16string>& dllPath);
// The same with the group's GUIDs looked up already.
RegistryScript controlScript(const std::u16string& group, const ControlGuids& guids,
                             const std::optional<std::u16string>& dllPath);

// Below HKEY_LOCAL_MACHINE: the key that lets the browser run the control without asking.
std::u16string preapprovalPath(const std::u16string& group);
// Below the user's root: the browser elevation policy that the installed client writes for its
// launcher.
std::u16string elevationPolicyPath();

}  // namespace fero
