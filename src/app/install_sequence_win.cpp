#include "app/install_sequence.h"

#include "base/error.h"
#include "base/log_entry.h"

namespace fero {

int runInstallSequence(const InstallOptions& options, RunContext& context) {
  // The steps of an installation arrive with the package, registration, removal and agreement
  // modules; until then a run ends as an installation that could not read its configuration.
  throw InstallerError(u"This installer carries no package");
}

}  // namespace fero
