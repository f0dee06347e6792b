// fero-package: builds the package resources of an installer from a package folder, and shows
// what a built installer carries.
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/utf8.h"
#include "inspect.h"
#include "package_source.h"
#include "package_writer.h"
#include "pe_resources.h"

namespace {

// The installer carries its payload in its resource section; see makeResourcesReadOnly.
void protectResources(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw fero::packager::PackageError(path + ": cannot be read");
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const std::optional<fero::packager::SectionFlags> flags = fero::packager::resourceSectionFlags(image);
  if (!flags || !fero::packager::makeResourcesReadOnly(image)) return;
  // Only the section's characteristics change.
  std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(flags->offset));
  if (!out || !out.write(image.data() + flags->offset, 4) || !out.flush()) {
    throw fero::packager::PackageError(path + ": cannot be written");
  }
}

int usage() {
  std::cerr << "usage: fero-package build <package folder> --out <folder> [--plain] [--payload-file <name>=<path>]...\n"
               "         (--plain: the payload uncompressed, resource 10700, instead of compressed, 10701)\n"
               "       fero-package check <package folder>\n"
               "       fero-package inspect <setupwinbase.exe | folder with config.bin and payload.zst or payload.bin>\n"
               "       fero-package protect <setupwinbase.exe>   (makes its resource section read-only)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) return usage();
  try {
    const std::string& command = args[0];
    if (command == "inspect" && args.size() == 2) {
      fero::packager::inspect(args[1], std::cout);
      return 0;
    }
    if (command == "protect" && args.size() == 2) {
      protectResources(args[1]);
      return 0;
    }
    if (command != "build" && command != "check") return usage();
    std::string folder = args[1];
    std::string out;
    std::vector<std::string> replacements;
    fero::packager::PayloadForm form = fero::packager::PayloadForm::compressed;
    for (std::size_t i = 2; i < args.size(); ++i) {
      if (args[i] == "--out" && i + 1 < args.size()) {
        out = args[++i];
      } else if (args[i] == "--plain") {
        form = fero::packager::PayloadForm::plain;
      } else if (args[i] == "--payload-file" && i + 1 < args.size()) {
        replacements.push_back(args[++i]);
      } else {
        return usage();
      }
    }
    if (command == "build" && out.empty()) return usage();
    fero::packager::PackageSource package = fero::packager::readPackage(folder, replacements);
    for (const std::string& warning : package.warnings) std::cerr << "fero-package: warning: " << warning << "\n";
    if (command == "build") fero::packager::writeResources(package, out, form);
    std::cout << "Package " << folder << ": " << package.config.languages.size() << " languages, "
              << package.config.agreements.size() << " agreements, " << package.payload.size() << " payload files"
              << (command == "build" ? ", written to " + out : ", fine") << "\n";
    return 0;
  } catch (const fero::packager::PackageError& error) {
    std::cerr << "fero-package: " << error.what() << "\n";
  } catch (const fero::Error& error) {
    std::cerr << "fero-package: " << fero::toUtf8(error.text()) << "\n";
  } catch (const std::exception& error) {
    std::cerr << "fero-package: " << error.what() << "\n";
  }
  return 1;
}
