// Removing the browser control's registration and writing its pre-approval key.
#pragma once

#include <windows.h>

#include <string>

namespace fero {

// Removes the group's COM registration below root, keeping the shared keys; logs per key.
void removeControl(const std::u16string& group, HKEY root);
// Creates the group's pre-approval key below HKEY_LOCAL_MACHINE; logs a failure and returns.
void preapproveControl(const std::u16string& group);
// Deletes the group's pre-approval key; logs a failure and returns.
void removePreapproval(const std::u16string& group);
// Deletes the control's elevation-policy key below root; raises IoError.
void removeElevationPolicy(HKEY root);

}  // namespace fero
