// Removing a registry tree described by a RegistryScript.
#pragma once

#include <windows.h>

#include "registry/registry_script.h"

namespace fero {

// Removes the keys of the tree below root, deepest first, keeping the shared ones. Keys are
// opened with DELETE access only when something below them must be addressed. A key that cannot
// be opened or deleted is logged at INFO in group "regmisc" and the walk goes on; root is never
// closed.
void removeScript(const RegistryScript& script, HKEY root);

}  // namespace fero
