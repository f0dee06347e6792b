// Lists every function each given image imports and fails on any that Windows Vista's system
// libraries lack: the loader refuses an image whose imports it cannot bind before any of its
// code runs, so no test that runs the program on a newer Windows can see it.
//   import_check_test <allowed-functions.txt> <image.exe>...
// The list names, for each library, the functions known to exist on Windows Vista and where that
// is documented; a function is added to it only after checking that reference.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pe_image.h"

namespace {

std::string gAllowedPath;
std::vector<std::string> gImages;

// Library name (lower case) -> functions; "[library] reference" lines start a library.
std::map<std::string, std::set<std::string>> readAllowed(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::map<std::string, std::set<std::string>> allowed;
  std::set<std::string>* current = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      current = &allowed[line.substr(1, line.find(']') - 1)];
      continue;
    }
    if (current == nullptr) throw std::runtime_error("function before its library: " + line);
    current->insert(line);
  }
  return allowed;
}

TEST(ImportCheckTest, EveryImportedFunctionExistsOnWindowsVista) {
  const auto allowed = readAllowed(gAllowedPath);
  for (const std::string& path : gImages) {
    SCOPED_TRACE(path);
    const fero::pe::Image image = fero::pe::readImage(fero::pe::readFile(path));
    std::size_t count = 0;
    for (const auto& [library, functions] : image.importedFunctions) {
      auto known = allowed.find(library);
      for (const std::string& function : functions) {
        std::printf("%s: %s!%s\n", path.c_str(), library.c_str(), function.c_str());
        EXPECT_TRUE(known != allowed.end() && known->second.count(function))
            << library << "!" << function << " is not known to exist on Windows Vista";
        ++count;
      }
    }
    EXPECT_GT(count, 0u);
  }
}

TEST(ImportCheckTest, SubsystemVersionIsWindowsVista) {
  for (const std::string& path : gImages) {
    SCOPED_TRACE(path);
    const fero::pe::Image image = fero::pe::readImage(fero::pe::readFile(path));
    EXPECT_EQ(image.subsystemVersion.first, 6);
    EXPECT_EQ(image.subsystemVersion.second, 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: import_check_test <allowed-functions.txt> <image.exe>...\n");
    return 2;
  }
  gAllowedPath = argv[1];
  gImages.assign(argv + 2, argv + argc);
  return RUN_ALL_TESTS();
}
