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
#include "installer_assembler.h"
#include "package_source.h"
#include "package_writer.h"
#include "pe_resources.h"

namespace {

std::string readImage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw fero::packager::PackageError(path + ": cannot be read");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void warn(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) std::cerr << "fero-package: warning: " << warning << "\n";
}

// The installer carries its payload in its resource section; see makeResourcesReadOnly.
void protectResources(const std::string& path) {
  std::string image = readImage(path);
  const fero::packager::PeLayout layout = fero::packager::readPeLayout(image);
  const bool isSigned = fero::packager::dataDirectory(image, layout, fero::packager::kSecurityDirectory).size != 0;
  if (!fero::packager::makeResourcesReadOnly(image)) return;
  if (isSigned) warn({path + " is signed: this change breaks its signature (sign after protecting)"});
  // Written in place: only the section's characteristics and the checksum change.
  std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!out || !out.write(image.data(), static_cast<std::streamsize>(image.size())) || !out.flush()) {
    throw fero::packager::PackageError(path + ": cannot be written");
  }
}

int usage() {
  std::cerr << "usage: fero-package make-installer --stub <setupwinbase-stub.exe> --package <package folder>\n"
               "                    --out <setup.exe> [--plain] [--payload-file <name>=<path>]...\n"
               "       fero-package build <package folder> --out <folder> [--plain] [--payload-file <name>=<path>]...\n"
               "       fero-package check <package folder>\n"
               "       fero-package inspect <setupwinbase.exe | folder with config.bin and payload.zst or payload.bin>\n"
               "       fero-package protect <setupwinbase.exe>   (makes its resource section read-only)\n"
               "\n"
               "The payload is compressed (resource 10701) unless --plain asks for it uncompressed (10700).\n"
               "make-installer writes the package into a copy of the stub (dist/<arch>/setupwinbase-stub.exe).\n"
               "Sign the installer last (osslsigncode sign ... -in setup.exe -out signed.exe): assembling or\n"
               "protecting a signed file breaks its signature, and a stub's signature is dropped.\n";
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
    const bool assemble = command == "make-installer";
    if (command != "build" && command != "check" && !assemble) return usage();
    std::string folder = assemble ? "" : args[1];
    std::string out, stub;
    std::vector<std::string> replacements;
    fero::packager::PayloadForm form = fero::packager::PayloadForm::compressed;
    for (std::size_t i = assemble ? 1 : 2; i < args.size(); ++i) {
      if (args[i] == "--out" && i + 1 < args.size()) {
        out = args[++i];
      } else if (args[i] == "--plain") {
        form = fero::packager::PayloadForm::plain;
      } else if (args[i] == "--payload-file" && i + 1 < args.size()) {
        replacements.push_back(args[++i]);
      } else if (assemble && args[i] == "--stub" && i + 1 < args.size()) {
        stub = args[++i];
      } else if (assemble && args[i] == "--package" && i + 1 < args.size()) {
        folder = args[++i];
      } else {
        return usage();
      }
    }
    if ((command != "check" && out.empty()) || (assemble && (stub.empty() || folder.empty()))) return usage();
    fero::packager::PackageSource package = fero::packager::readPackage(folder, replacements);
    warn(package.warnings);
    if (command == "build") fero::packager::writeResources(package, out, form);
    if (assemble) warn(fero::packager::makeInstaller(stub, package, out, form));
    std::cout << "Package " << folder << ": " << package.config.languages.size() << " languages, "
              << package.config.agreements.size() << " agreements, " << package.payload.size() << " payload files"
              << (command == "check" ? ", fine" : ", written to " + out) << "\n";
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
