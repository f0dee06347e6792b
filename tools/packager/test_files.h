// Reading and spoiling files of a package copy, for the builder's tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fero::packager::test {

inline std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void spit(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Replaces the first `find` in the file; fails the test when the file lacks it.
inline void replaceIn(const std::filesystem::path& file, const std::string& find, const std::string& replacement) {
  std::string text = slurp(file);
  std::size_t at = text.find(find);
  ASSERT_NE(at, std::string::npos) << find;
  spit(file, text.replace(at, find.size(), replacement));
}

}  // namespace fero::packager::test
