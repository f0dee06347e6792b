// The builder as a release engineer runs it: bad command lines and bad packages each get a
// message that names the problem, a failing exit code, and no output file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "test_files.h"
#include "test_image.h"

namespace fero::packager {
namespace {

namespace fs = std::filesystem;

using test::replaceIn;
using test::slurp;
using test::spit;

// The exit code, standard output and standard error of one run of the builder.
struct Outcome {
  int exitCode;
  std::string out, err;
};

// A scratch folder with a copy of the sample package ("pkg"), a stub ("stub.exe") and the
// client that the builds pass with --payload-file ("client.exe").
class Scratch {
 public:
  // Each Scratch works on its own copy of the sample package, so a case can edit the package
  // without affecting the sample or any other case.
  Scratch() {
    root_ = fs::temp_directory_path() / ("fero-cli-test-" + std::to_string(std::random_device()()));
    fs::create_directories(root_);
    fs::copy(FERO_SAMPLE_PACKAGE, root_ / "pkg", fs::copy_options::recursive);
    spit(root_ / "stub.exe", test::markedStub(false));
    spit(root_ / "client.exe", "MZ client");
  }
  // Removes the whole folder, including anything a run left behind.
  ~Scratch() { fs::remove_all(root_); }
  const fs::path& root() const { return root_; }

  // Runs the builder in the scratch folder.
  Outcome run(const std::string& arguments) const {
    // Runs through the shell with the scratch folder as working directory, so relative paths in
    // the arguments and in the expected messages resolve there; both outputs go to files.
    const std::string command = "cd '" + root_.string() + "' && '" FERO_PACKAGE_TOOL "' " + arguments +
                                " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    // A run ended by a signal is not WIFEXITED and gets -1, which matches no expected exit code.
    Outcome result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(root_ / "stdout.txt"), slurp(root_ / "stderr.txt")};
    // The capture files are removed so they never count as outputs of the run.
    fs::remove(root_ / "stdout.txt");
    fs::remove(root_ / "stderr.txt");
    return result;
  }

 private:
  fs::path root_;
};

// The base command; cases append options to it to test repeated or missing values.
const std::string kMake = "make-installer --stub stub.exe --package pkg --out setup.exe";

// Command-line mistakes expect exit code 2; refused outputs, stubs and packages expect exit code
// 1.
TEST(CommandLine, RefusesBadCommandLinesStubsAndPackagesWithoutWritingAnything) {
  // prepare, when set, edits the scratch folder before the run; message must appear somewhere in
  // standard error.
  const struct {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    std::string arguments;
    int exitCode;
    std::string message;
  } cases[] = {
      // Command lines.
      {"no command", nullptr, "", 2, "fero-package: no command"},
      {"unknown command", nullptr, "make-instaler --stub stub.exe", 2, "unknown command make-instaler"},
      {"misspelt option", nullptr, "make-installer --stub stub.exe --package pkg --outt setup.exe", 2,
       "unknown option --outt for make-installer"},
      {"repeated --out", nullptr, kMake + " --out other.exe", 2, "--out is given twice"},
      {"repeated --stub", nullptr, kMake + " --stub stub.exe", 2, "--stub is given twice"},
      {"option without its value", nullptr, kMake + " --payload-file", 2, "--payload-file needs a value"},
      {"no stub", nullptr, "make-installer --package pkg --out setup.exe", 2, "make-installer needs --stub"},
      {"check with an output", nullptr, "check pkg --out setup.exe", 2, "unknown option --out (check takes only the package folder)"},
      {"build without an output folder", nullptr, "build pkg", 2, "build needs --out"},
      // Outputs refused before any work.
      {"output is the stub", nullptr, "make-installer --stub stub.exe --package pkg --out ./stub.exe", 1,
       "./stub.exe: is the stub"},
      {"output is a directory", [](const fs::path& r) { fs::create_directory(r / "setup.exe"); }, kMake, 1,
       "setup.exe: is a directory"},
      {"output inside the package", nullptr, "make-installer --stub stub.exe --package pkg --out pkg/payload/x.exe", 1,
       "lies in the package folder pkg"},
      {"output is the client", nullptr,
       "make-installer --stub stub.exe --package pkg --out client.exe --payload-file FerovaneClient.exe=client.exe", 1,
       "client.exe: is the --payload-file client.exe"},
      {"output in a missing folder", nullptr, "make-installer --stub stub.exe --package pkg --out no/setup.exe", 1,
       "no/setup.exe.part: cannot be written: No such file or directory"},
      // Stubs.
      {"missing stub", [](const fs::path& r) { fs::remove(r / "stub.exe"); }, kMake, 1,
       "stub.exe: cannot be read: No such file or directory"},
      {"stub that is no program", [](const fs::path& r) { spit(r / "stub.exe", "just text"); }, kMake, 1, "stub.exe: "},
      {"another program as the stub", [](const fs::path& r) { spit(r / "stub.exe", test::markedStub(false, 0)); }, kMake,
       1, "stub.exe: the stub cannot be used: it carries no stub marker (resource 10900)"},
      {"a library as the stub", [](const fs::path& r) { spit(r / "stub.exe", test::markedStub(true, 1, 0x2022)); },
       kMake, 1, "it is a library (DLL), not a program"},
      {"a console program as the stub", [](const fs::path& r) { spit(r / "stub.exe", test::markedStub(true, 1, 0x22, 3)); },
       kMake, 1, "it is not a Windows GUI program (subsystem 3)"},
      {"a stub of another package format", [](const fs::path& r) { spit(r / "stub.exe", test::markedStub(false, 2)); },
       kMake, 1, "it reads package format 2, and this builder writes format 1"},
      {"plain payload too large for a 32-bit image",
       [](const fs::path& r) {
         replaceIn(r / "pkg/package.xml", "</package>", "<file name=\"big.bin\"/></package>");
         spit(r / "pkg/payload/big.bin", "");
         // 600ull << 20 is 600 MiB, which is 629145600 bytes.
         fs::resize_file(r / "pkg/payload/big.bin", 600ull << 20);  // sparse: costs no disk
       },
       kMake + " --plain", 1, "would take 601 MiB of memory, more than the 512 MiB a 32-bit installer can be sure to load in"},
      // Packages.
      {"misspelt element",
       [](const fs::path& r) { replaceIn(r / "pkg/package.xml", "<file name=\"sua-1010122-0-marker.txt\"", "<fille name=\"sua-1010122-0-marker.txt\""); },
       kMake, 1, "pkg/package.xml:55: unknown element <fille> in <package>"},
      {"misspelt attribute",
       [](const fs::path& r) { replaceIn(r / "pkg/package.xml", "eula=\"de\"", "eulla=\"de\""); }, kMake, 1,
       "pkg/package.xml:15: unknown attribute eulla of <language>"},
      {"payload file the description does not list",
       [](const fs::path& r) { spit(r / "pkg/payload/forgotten.dll", "x"); }, kMake, 1,
       "pkg/payload/forgotten.dll: is in the payload folder, but package.xml lists it in no <file> entry"},
      {"listed payload file that is missing",
       [](const fs::path& r) { fs::remove(r / "pkg/payload/sua-1010122-0-marker.txt"); }, kMake, 1,
       "pkg/package.xml:55: payload file sua-1010122-0-marker.txt is missing"},
      {"default language the package lacks",
       [](const fs::path& r) { replaceIn(r / "pkg/package.xml", "defaultLanguage=\"en\"", "defaultLanguage=\"fr\""); },
       kMake, 1, "pkg/package.xml:3: the default language fr is not one of the package's languages (zhs, zht, sl,"},
      {"language given twice",
       [](const fs::path& r) { replaceIn(r / "pkg/package.xml", "<language code=\"nl\"", "<language code=\"de\""); },
       kMake, 1, "pkg/package.xml:20: language de is given twice (first in line 15)"},
      {"payload names that differ only in case",
       [](const fs::path& r) {
         // The added name differs only in case from a payload name the package already has.
         replaceIn(r / "pkg/package.xml", "</package>", "<file name=\"ferovaneclient.EXE\" source=\"trust.xml\"/></package>");
       },
       kMake, 1, "payload name ferovaneclient.EXE is given twice"},
      {"message table that is not UTF-8",
       [](const fs::path& r) { replaceIn(r / "pkg/messages/de.xml", "Lizenz", "Lizenz\xE9"); }, kMake, 1,
       "pkg/messages/de.xml:"},
      {"agreement id given twice",
       [](const fs::path& r) { replaceIn(r / "pkg/package.xml", "id=\"1004130.pt\"", "id=\"1004130.zhs\""); }, kMake, 1,
       "the agreement id 1004130.zhs is given twice"},
      {"version that is not four numbers",
       [](const fs::path& r) { replaceIn(r / "pkg/package.xml", "<trust ", "<version file=\"1.2\" productName=\"P\" company=\"C\" description=\"D\"/><trust "); },
       kMake, 1, "the version 1.2 must be four numbers from 0 to 65535"},
      {"check runs the package rules too",
       [](const fs::path& r) { replaceIn(r / "pkg/package.xml", "defaultLanguage=\"en\"", "defaultLanguage=\"fr\""); },
       "check pkg", 1, "the default language fr is not one of the package's languages"},
  };
  // A fresh Scratch for each case keeps one case's edits out of the next.
  for (const auto& c : cases) {
    Scratch scratch;
    if (c.prepare) c.prepare(scratch.root());
    const Outcome run = scratch.run(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    // Errors go only to standard error; nothing may reach standard output.
    EXPECT_EQ(run.out, "") << c.name;
    // None of these may exist after a refusal, including the folder "no", which a missing output
    // folder must not cause to be created.
    for (const char* output : {"setup.exe", "setup.exe.part", "other.exe", "no", "pkg/payload/x.exe"}) {
      // In this case, setup.exe is the directory that the case itself made.
      if (std::string(c.name) == "output is a directory" && std::string(output) == "setup.exe") continue;
      EXPECT_FALSE(fs::exists(scratch.root() / output)) << c.name << ": " << output << " was written";
    }
    // A refused output that names an existing file must leave that file's contents unchanged.
    if (std::string(c.name) == "output is the client") EXPECT_EQ(slurp(scratch.root() / "client.exe"), "MZ client");
    if (std::string(c.name) == "output is the stub") EXPECT_EQ(slurp(scratch.root() / "stub.exe"), test::markedStub(false));
  }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  Scratch scratch;
  const Outcome help = scratch.run("--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("usage: fero-package make-installer"), std::string::npos);
  EXPECT_EQ(help.err, "");
  const Outcome version = scratch.run("--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_NE(version.out.find("(package format 1)"), std::string::npos) << version.out;
}

TEST(CommandLine, MakeInstallerSaysWhichStubItUsed) {
  Scratch scratch;
  // Passes the client with --payload-file, as the builds do.
  const Outcome run = scratch.run(kMake + " --payload-file FerovaneClient.exe=client.exe");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Stub stub.exe: PE32 (i686), package format 1"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::is_regular_file(scratch.root() / "setup.exe"));
}

TEST(CommandLine, InspectOfAFileThatIsNoProgramNamesTheFile) {
  Scratch scratch;
  spit(scratch.root() / "notes.txt", "not a program");
  const Outcome run = scratch.run("inspect notes.txt");
  EXPECT_EQ(run.exitCode, 1);
  // rfind with position 0 equal to 0 means that the message starts with the prefix and the file
  // name.
  EXPECT_EQ(run.err.rfind("fero-package: notes.txt: ", 0), 0u) << run.err;
}

}  // namespace
}  // namespace fero::packager
