/*
 * Wraps common file steps for tests: writing and checking a mode report problems as gtest failures
 * and let the test go on, while reading and listing give an empty result.
 */
#include "tests/support/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace test_support {

void WriteFile(const std::string& path, std::string_view bytes, mode_t mode) {
  std::error_code ec;
  // An error here is not checked, because the open that follows would then fail and be reported.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested after close, so that a failure to flush the last bytes counts as well.
  EXPECT_TRUE(out) << "write " << path;
  EXPECT_EQ(::chmod(path.c_str(), mode), 0) << "chmod " << path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // The mask drops the file type: 0100644 becomes 0644.
  return st.st_mode & 07777;
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test_support
