// The agreement search over the user's real profile: Flash's shared objects below the roaming
// application-data folder and Silverlight's isolated storage below the local one, looked up with
// the user token of the run so that a relaunched installer reads the desktop user's stores.
#pragma once

#include <vector>

#include "agreement/agreement_search.h"
#include "base/xml_node.h"
#include "package/setup_config.h"
#include "package/user_context.h"

namespace fero {

// The default checks, with the vendor's web host from the package settings ("WebHost").
std::vector<FoundAgreement> findPreaccepted(const UserContext& user, const SetupConfig& config);

// The checks of the package's trust document; nothing without one.
std::vector<FoundAgreement> findPreacceptedFromTrust(const UserContext& user, const XmlNodePtr& trustDocument);

}  // namespace fero
