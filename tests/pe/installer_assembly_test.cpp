// make-installer on the stubs that the Windows builds write (PE32 and PE32+): the installer it
// makes reads back as the package builder's own output, keeps the stub's other resources, and a
// stub that cannot be used gets a clear error and no installer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "inspect.h"
#include "installer_assembler.h"
#include "pe_image.h"
#include "pe_layout.h"
#include "pe_resources.h"

namespace fero::packager {
namespace {

namespace fs = std::filesystem;

// Both stubs the builds write; the tests below pick them by position, [0] for the i686 build and
// [1] for the x86_64 build.
const char* const kStubs[] = {FERO_DIST "/i686/setupwinbase-stub.exe", FERO_DIST "/x86_64/setupwinbase-stub.exe"};

// Reads in binary mode so no line ending is translated; the bytes are compared with resources and
// with other installers byte for byte.
std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Writes with an explicit size so embedded zero bytes are kept and an empty string makes an empty
// file, which the empty-stub case needs.
void writeAll(const fs::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Captures the inspect report as one string, so the report of an installer can be compared with
// the report of a resources folder.
std::string inspected(const fs::path& path) {
  std::ostringstream text;
  inspect(path.string(), text);
  return text.str();
}

class InstallerAssembly : public ::testing::Test {
 protected:
  // Each test gets its own folder under the temporary directory, named with a random number so
  // that parallel runs share no files; the sample package is read afresh for every test.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("fero-assembly-test-" + std::to_string(std::random_device()()));
    fs::create_directories(folder_);
    package_ = readPackage(FERO_SAMPLE_PACKAGE);
  }
  // remove_all runs after failed assertions too, so a failing test leaves no folder behind.
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  PackageSource package_;
};

TEST_F(InstallerAssembly, ReadsBackAsTheBuildersOwnOutputAndKeepsTheStubsResources) {
  // Ties each payload form to the resource id and the file name it is written under, so the
  // installer's payload resource can be compared with the folder's file of the same form.
  struct Form {
    PayloadForm form;
    std::uint32_t payloadId;
    const char* payloadFile;
  };
  const Form forms[] = {{PayloadForm::compressed, kCompressedPayloadResource, kCompressedPayloadFile},
                        {PayloadForm::plain, kPayloadResource, kPayloadFile}};
  for (const Form& f : forms) {
    // The folder written here is the builder's own output for this form; its inspect report is the
    // expected text for both stubs.
    writeResources(package_, folder_ / "resources", f.form);
    const std::string expected = inspected(folder_ / "resources");
    for (const char* stub : kStubs) {
      // Names the stub and the form, so a failure inside the inner loop shows which pair broke.
      SCOPED_TRACE(std::string(stub) + (f.form == PayloadForm::plain ? " plain" : " compressed"));
      const fs::path out = folder_ / "setup.exe";
      // The stubs carry no signature, so no warning may come back.
      EXPECT_TRUE(makeInstaller(stub, package_, out, f.form).warnings.empty());
      // The installer's package reads as the folder's; the image's own lines come first.
      const std::string text = inspected(out);
      // If the "Configuration (" heading is missing, find gives npos and substr throws
      // std::out_of_range, so the test fails with an exception rather than with a text mismatch.
      EXPECT_EQ(text.substr(text.find("Configuration (")), expected);
      // The image's own lines must show the sample package's format and version.
      EXPECT_NE(text.find(", package format 1, version 1.0.1.0, "), std::string::npos) << text;
      const std::string installer = readAll(out);
      // The configuration and the payload in the installer must be byte for byte the files that
      // writeResources put in the folder.
      EXPECT_EQ(findRcData(installer, kConfigResource),
                std::optional<std::string_view>(readAll(folder_ / "resources" / kConfigFile)));
      EXPECT_EQ(findRcData(installer, f.payloadId),
                std::optional<std::string_view>(readAll(folder_ / "resources" / f.payloadFile)));

      // Compares the stub with the installer: exactly two resources are added, the configuration
      // and one payload, and each resource of the stub is kept under the same type and name with
      // the same bytes.
      const pe::Image before = pe::readImage(pe::readFile(stub));
      const pe::Image after = pe::readImage(pe::readFile(out.string()));
      EXPECT_EQ(after.resources.size(), before.resources.size() + 2);
      for (const auto& [key, bytes] : before.resources) {
        auto kept = after.resources.find(key);
        ASSERT_NE(kept, after.resources.end()) << key.type << "/" << key.name;
        EXPECT_EQ(kept->second, bytes) << key.type << "/" << key.name;
      }
      // Adding resources must not change the image kind (PE32 or PE32+) or the file alignment.
      EXPECT_EQ(after.optionalMagic, before.optionalMagic);
      EXPECT_EQ(after.fileAlignment, before.fileAlignment);
      // The section that holds the resource directory must start in the file on a
      // section-alignment boundary, as pe_check_test requires of the shipped installer.
      for (const auto& section : after.sections) {
        if (section.virtualAddress == after.resourceRva) EXPECT_EQ(section.rawOffset % after.sectionAlignment, 0u);
      }
      // The check is made on the installer's raw bytes, not on the parsed image.
      EXPECT_FALSE(resourcesWritable(installer));

      // An installer used as a stub gets its package replaced: the result is the same installer.
      const fs::path again = folder_ / "again.exe";
      // Only the bytes are compared here; the warnings of the second build are not checked.
      makeInstaller(out, package_, again, f.form);
      EXPECT_EQ(readAll(again), installer);
      // Also when it carried the other payload form: no payload of the earlier form is left.
      const PayloadForm other = f.form == PayloadForm::plain ? PayloadForm::compressed : PayloadForm::plain;
      const fs::path otherForm = folder_ / "other.exe";
      // Builds the other form from the installer, then the original form from that, which must
      // give the first installer again.
      makeInstaller(out, package_, otherForm, other);
      makeInstaller(otherForm, package_, again, f.form);
      EXPECT_EQ(readAll(again), installer);
    }
  }
}

TEST_F(InstallerAssembly, AStubThatCannotBeUsedGetsAClearErrorAndNoInstaller) {
  // Every damaged stub below is a copy of the x86_64 stub.
  const std::string stub = readAll(kStubs[1]);
  const PeLayout layout = readPeLayout(stub);
  std::string withoutResources = stub;
  // Zeroing both the address and the size of the resource directory entry leaves the headers
  // readable but describes no resources, so the error must be about resources and not about a
  // damaged image.
  putU32(withoutResources, layout.directoryField(kResourceDirectory), 0);
  putU32(withoutResources, layout.directoryField(kResourceDirectory) + 4, 0);
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  // The cuts fall in the headers (the first 0x100 bytes), halfway through the file, and 0x1000
  // bytes before the end; each expected error is matched as a substring.
  const Case cases[] = {
      {"without resources", withoutResources, "has no resource section"},
      {"cut in its headers", stub.substr(0, 0x100), "not a readable program image"},
      {"cut in its sections", stub.substr(0, stub.size() / 2), "not a readable program image"},
      {"cut before its resources end", stub.substr(0, stub.size() - 0x1000), "not a readable program image"},
      {"not a program", "this is a text file, not a program\n", "not a readable program image: no MZ header"},
      {"empty", "", "not a readable program image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path stubFile = folder_ / "stub.exe", out = folder_ / "setup.exe";
    writeAll(stubFile, c.bytes);
    try {
      // Called without a payload form, so the default form is used.
      makeInstaller(stubFile, package_, out);
      ADD_FAILURE() << "no error";
    } catch (const PackageError& error) {
      const std::string text = error.what();
      EXPECT_NE(text.find(c.error), std::string::npos) << text;
      // The stub's path must appear in the error as generic_string gives it.
      EXPECT_NE(text.find(stubFile.generic_string()), std::string::npos) << "names the stub: " << text;
    }
    // A refused stub must leave neither the installer nor its ".part" file behind.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(out.string() + ".part"));
  }
}

TEST_F(InstallerAssembly, ASignedStubLosesItsSignatureWithAWarning) {
  // The installer made from the unsigned stub is the reference for the report comparison at the
  // end.
  const fs::path unsignedOut = folder_ / "unsigned.exe";
  makeInstaller(kStubs[0], package_, unsignedOut);
  // A certificate table as signing tools append it: 8-byte aligned at the end of the file.
  std::string stub = readAll(kStubs[0]);
  // Rounds the size up to a multiple of 8 with zero bytes; for example, 1001 bytes become 1008,
  // and 1008 stays 1008.
  stub.resize((stub.size() + 7) / 8 * 8, '\0');
  const std::uint32_t at = static_cast<std::uint32_t>(stub.size());
  // The table's first word holds the entry's whole length, 16 + 24 = 40, followed by revision
  // 0x0200 and type 0x0002, the values pe_check_test checks in a signed file; the 24-character
  // text can be searched for afterwards.
  std::string certificate(16, '\0');
  putU32(certificate, 0, 16 + 24);
  putU16(certificate, 4, 0x0200);
  putU16(certificate, 6, 0x0002);
  certificate += "SIGNATURE-OF-THE-STUB-00";
  stub += certificate;
  // The security directory holds a file offset, not an address: `at` is the padded size at which
  // the table starts.
  const PeLayout layout = readPeLayout(stub);
  putU32(stub, layout.directoryField(kSecurityDirectory), at);
  putU32(stub, layout.directoryField(kSecurityDirectory) + 4, static_cast<std::uint32_t>(certificate.size()));
  writeAll(folder_ / "signed-stub.exe", stub);

  const fs::path out = folder_ / "setup.exe";
  const std::vector<std::string> warnings = makeInstaller(folder_ / "signed-stub.exe", package_, out).warnings;
  // The dropped signature is the only thing to warn about.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("signature is dropped"), std::string::npos) << warnings[0];
  const std::string installer = readAll(out);
  EXPECT_EQ(installer.find("SIGNATURE-OF-THE-STUB"), std::string::npos);
  const pe::Image image = pe::readImage(pe::readFile(out.string()));
  // Both fields of the security directory must be cleared, not only the signature bytes removed.
  EXPECT_EQ(image.signatureOffset, 0u);
  EXPECT_EQ(image.signatureSize, 0u);
  // The same package; the file keeps the stub's padding before its signature, so only the
  // image's size may differ.
  const std::string text = inspected(out), unsignedText = inspected(unsignedOut);
  EXPECT_NE(text.find("\n  signature: not signed\n"), std::string::npos) << text;
  // From the signature line on, the two reports must match exactly.
  EXPECT_EQ(text.substr(text.find("\n  signature: ")), unsignedText.substr(unsignedText.find("\n  signature: ")));
}

}  // namespace
}  // namespace fero::packager
