#pragma once
// Helpers shared by the tests that process files: a private folder per test, and whole files
// written and read as byte strings.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/rtl/testing/environment_test_support.h"

namespace crypto {

// Replaces the file's contents with bytes.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// All bytes of the file; empty for a file that cannot be opened.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fixture whose tests run in a folder of their own, removed when the test ends.
class FileProcessingTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return folder_.PathOf(name); }

  rtl::testing::TempFolder folder_{"QVXcrypto"};
};

}  // namespace crypto
