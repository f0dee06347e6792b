// Shows what an installer carries: the configuration's header, languages and agreements, and the
// payload's form and size and its files with their sizes and times.
#pragma once

#include <ostream>
#include <string_view>

#include "package_writer.h"

namespace fero::packager {

// Prints the two resources; malformed data raises the installer's own data errors.
void printResources(std::string_view config, std::string_view payload, std::ostream& out,
                    PayloadForm form = PayloadForm::plain);

// Reads the resources out of a built installer (or a folder holding config.bin and payload.bin
// or payload.zst) and prints them; the compressed payload when it carries both forms. Raises
// PackageError when the program carries no package.
void inspect(const std::string& path, std::ostream& out);

}  // namespace fero::packager
