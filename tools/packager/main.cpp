// fero-package: builds the package resources of an installer from a package folder, and shows
// what a built installer carries.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/utf8.h"
#include "inspect.h"
#include "installer_assembler.h"
#include "package/stub_marker.h"
#include "package_source.h"
#include "package_writer.h"
#include "pe_resources.h"

namespace {

namespace fs = std::filesystem;
using fero::packager::PackageError;

// The builder's own version; the package format it writes is the stub marker's.
constexpr char kBuilderVersion[] = "1.1";

// Callers set errno to 0 before the failing call, so a value left over from earlier work is not
// reported as the cause.
std::string reason() { return errno != 0 ? std::strerror(errno) : "unknown reason"; }

void warn(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) std::cerr << "fero-package: warning: " << warning << "\n";
}

// The installer carries its payload in its resource section; see makeResourcesReadOnly.
void protectResources(const std::string& path) {
  // The whole file is read, changed in memory and written back over itself.
  std::string image = fero::packager::readFileBytes(path);
  const fero::packager::PeLayout layout = fero::packager::readPeLayout(image);
  // A security directory of nonzero size means the file carries a signature; this has to be known
  // before the headers change, because the change breaks it.
  const bool isSigned = fero::packager::dataDirectory(image, layout, fero::packager::kSecurityDirectory).size != 0;
  // False means nothing needed changing, and the file is left untouched; the signed warning is
  // shown only when a change is made.
  if (!fero::packager::makeResourcesReadOnly(image)) return;
  if (isSigned) warn({path + " is signed: this change breaks its signature (sign after protecting)"});
  // Written in place: only the section's characteristics and the checksum change.
  errno = 0;
  // Opening with in|out does not truncate the file; writing the same number of bytes from offset 0
  // replaces it in place.
  std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!out) throw PackageError(path + ": cannot be written: " + reason());
  if (!out.write(image.data(), static_cast<std::streamsize>(image.size())) || !out.flush()) {
    throw PackageError(path + ": writing failed: " + reason());
  }
}

constexpr char kUsage[] =
    "usage: fero-package make-installer --stub <setupwinbase-stub.exe> --package <package folder>\n"
    "                    --out <setup.exe> [--plain] [--payload-file <name>=<path>]...\n"
    "       fero-package build <package folder> --out <folder> [--plain] [--payload-file <name>=<path>]...\n"
    "       fero-package check <package folder>\n"
    "       fero-package inspect <setupwinbase.exe | folder with config.bin and payload.zst or payload.bin>\n"
    "       fero-package protect <setupwinbase.exe>   (makes its resource section read-only)\n"
    "       fero-package --help | --version\n"
    "\n"
    "The payload is compressed (resource 10701) unless --plain asks for it uncompressed (10700).\n"
    "make-installer writes the package into a copy of the stub (dist/<arch>/setupwinbase-stub.exe).\n"
    "Sign the installer last (osslsigncode sign ... -in setup.exe -out signed.exe): assembling or\n"
    "protecting a signed file breaks its signature, and a stub's signature is dropped.\n";

// A command line the builder cannot follow: the message names what is wrong, then the usage.
struct UsageError {
  // Text printed after "fero-package: ", followed by the usage, with exit code 2.
  std::string problem;
};

// For inspect and protect, `out` holds the one file they act on; `folder` is the package folder
// for build and check, and the --package value for make-installer.
struct Options {
  std::string command;
  std::string folder, out, stub;
  std::vector<std::string> replacements;
  fero::packager::PayloadForm form = fero::packager::PayloadForm::compressed;
};

// args must not be empty; main refuses an empty command line before calling this.
Options parse(const std::vector<std::string>& args) {
  Options options;
  options.command = args[0];
  const std::string& command = options.command;
  const bool assemble = command == "make-installer";
  if (command == "inspect" || command == "protect") {
    if (args.size() != 2) throw UsageError{command + " takes one file"};
    options.out = args[1];
    return options;
  }
  if (command != "build" && command != "check" && !assemble) throw UsageError{"unknown command " + command};
  std::size_t i = 1;
  if (!assemble) {
    // build and check take the folder as their first argument; an argument starting with "--"
    // there would be an option in the folder's place.
    if (args.size() < 2 || args[1].rfind("--", 0) == 0) throw UsageError{command + " needs the package folder first"};
    options.folder = args[i++];
  }
  // Each option once: a second --out (or --stub, --package) would silently win over the first.
  std::map<std::string, std::string*> single = {{"--out", &options.out}};
  // Only make-installer accepts --stub and --package; for other commands they fall through to
  // "unknown option".
  if (assemble) single.insert({{"--stub", &options.stub}, {"--package", &options.folder}});
  // check accepts no options at all, not even --out: every argument after the folder reaches the
  // final else.
  const bool takesPayloadOptions = command != "check";
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto found = single.find(arg);
    if (found != single.end() && takesPayloadOptions) {
      if (i + 1 >= args.size()) throw UsageError{arg + " needs a value"};
      if (!found->second->empty()) throw UsageError{arg + " is given twice"};
      *found->second = args[++i];
      if (found->second->empty()) throw UsageError{arg + " needs a value that is not empty"};
    } else if (arg == "--plain" && takesPayloadOptions) {
      options.form = fero::packager::PayloadForm::plain;
    } else if (arg == "--payload-file" && takesPayloadOptions) {
      if (i + 1 >= args.size()) throw UsageError{arg + " needs a value"};
      // Kept as given; the name=path form is checked by readPackage and checkOutput.
      options.replacements.push_back(args[++i]);
    } else {
      // Arguments starting with "-" are reported as options and all others as stray arguments; for
      // check the message also says what check does take.
      throw UsageError{(arg.rfind("-", 0) == 0 ? "unknown option " : "unexpected argument ") + arg +
                       (takesPayloadOptions ? "" : " (check takes only the package folder)") + " for " + command};
    }
  }
  if (command != "check" && options.out.empty()) throw UsageError{command + " needs --out"};
  if (assemble && options.stub.empty()) throw UsageError{"make-installer needs --stub"};
  if (assemble && options.folder.empty()) throw UsageError{"make-installer needs --package"};
  return options;
}

// fs::equivalent needs both files to exist, and the output usually does not exist yet; comparing
// weakly canonical paths also catches that case, for example "out/../stub.exe" against "stub.exe".
bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::equivalent(a, b, error)) return true;
  return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

// Refuses, before any work, an output that would overwrite what the build reads or cannot be a
// file: the stub, the package folder or a file in it, a --payload-file source, a directory.
void checkOutput(const Options& options) {
  const fs::path out = options.out;
  std::error_code error;
  const bool assemble = options.command == "make-installer";
  if (assemble && fs::is_directory(out, error)) {
    throw PackageError(options.out + ": is a directory; --out names the installer file to write");
  }
  if (assemble && sameFile(out, options.stub)) {
    throw PackageError(options.out + ": is the stub; the installer must be written to another file");
  }
  // For build the folder is the package folder; for make-installer it is the --package value;
  // errors leave these paths empty.
  const fs::path folder = fs::weakly_canonical(options.folder, error);
  const fs::path target = fs::weakly_canonical(out, error);
  // True when every element of parent matches the start of path, so /a/b/c lies inside /a/b but
  // /a/bc does not.
  const auto inside = [](const fs::path& path, const fs::path& parent) {
    auto [end, at] = std::mismatch(parent.begin(), parent.end(), path.begin(), path.end());
    return end == parent.end();
  };
  // An empty folder from a failed canonicalisation would match every path, so the check is skipped
  // then.
  if (!folder.empty() && inside(target, folder)) {
    throw PackageError(options.out + ": lies in the package folder " + options.folder +
                       ", which the builder reads; write it elsewhere");
  }
  for (const std::string& replacement : options.replacements) {
    const std::size_t equals = replacement.find('=');
    // Replacements without "=" are skipped here; readPackage refuses them afterwards.
    if (equals != std::string::npos && sameFile(out, replacement.substr(equals + 1))) {
      throw PackageError(options.out + ": is the --payload-file " + replacement.substr(equals + 1) +
                         ", which the builder reads");
    }
  }
}

// inspect and protect work on a built file and never read a package folder.
int run(const Options& options) {
  using namespace fero::packager;
  if (options.command == "inspect") {
    inspect(options.out, std::cout);
    return 0;
  }
  if (options.command == "protect") {
    protectResources(options.out);
    return 0;
  }
  // check writes nothing, so it has no output to vet; checkOutput runs before readPackage, so a
  // bad --out fails before any package file is read.
  if (options.command != "check") checkOutput(options);
  const PackageSource package = readPackage(options.folder, options.replacements);
  warn(package.warnings);
  std::string summary = "Package " + options.folder + ": " + std::to_string(package.config.languages.size()) +
                        " languages, " + std::to_string(package.config.agreements.size()) + " agreements, " +
                        std::to_string(package.payload.size()) + " payload files";
  // Every command reaches this point only after readPackage has passed, which includes
  // checkPackage.
  if (options.command == "check") {
    std::cout << summary << ", fine\n";
  } else if (options.command == "build") {
    writeResources(package, options.out, options.form);
    std::cout << summary << ", written to " << options.out << "\n";
  } else {
    const MadeInstaller made = makeInstaller(options.stub, package, options.out, options.form);
    warn(made.warnings);
    std::cout << summary << ", written to " << options.out << " (" << made.size << " bytes)\n"
              << "Stub " << options.stub << ": " << made.stub.summary() << "\n";
  }
  return 0;
}

}  // namespace

// Exit codes: 0 on success or help, 2 for a command line that cannot be followed (with the usage),
// and 1 for every other error.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // --help and --version are recognised only as the sole argument; combined with anything else
  // they are parsed as a command.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "fero-package " << kBuilderVersion << " (package format " << FERO_PACKAGE_FORMAT_VERSION << ")\n";
    return 0;
  }
  try {
    if (args.empty()) throw UsageError{"no command"};
    // parse runs before run, so a usage error never leaves half-written output.
    return run(parse(args));
  } catch (const UsageError& error) {
    std::cerr << "fero-package: " << error.problem << "\n" << kUsage;
    return 2;
  } catch (const PackageError& error) {
    std::cerr << "fero-package: " << error.what() << "\n";
  } catch (const fero::Error& error) {
    // fero::Error holds UTF-16 text, which is converted before printing.
    std::cerr << "fero-package: " << fero::toUtf8(error.text()) << "\n";
  } catch (const std::exception& error) {
    std::cerr << "fero-package: " << error.what() << "\n";
  }
  return 1;
}
