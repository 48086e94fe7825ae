/*
 * Creates test directories with mkdtemp and fills them with files and subdirectories named
 * relative to them. Failing to make a directory prints the cause and aborts, while the
 * destructor's removal ignores errors.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tests/support/fs.h"

namespace test_support {

std::string MakeTempDir(std::string_view prefix, const std::string& parent) {
  const std::filesystem::path base =
      parent.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(parent);
  std::string templ = (base / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp replaces the six X characters in place, so it needs this writable string, which
  // afterwards holds the real path.
  if (::mkdtemp(templ.data()) == nullptr) {
    std::fprintf(stderr, "mkdtemp %s: %s\n", templ.c_str(), std::strerror(errno));
    std::abort();
  }
  return templ;
}

TempDir::~TempDir() {
  // With an error_code remove_all reports failure without throwing a filesystem error out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(std::string_view rel, std::string_view bytes, mode_t mode) const {
  std::string file = Path(rel);
  WriteFile(file, bytes, mode);
  return file;
}

std::string TempDir::Write(std::string_view rel, const std::vector<unsigned char>& bytes,
                           mode_t mode) const {
  // The explicit size keeps zero bytes inside the data.
  return Write(rel, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
               mode);
}

std::string TempDir::Mkdir(std::string_view rel) const {
  std::string dir = Path(rel);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "mkdir %s: %s\n", dir.c_str(), ec.message().c_str());
    std::abort();
  }
  return dir;
}

}  // namespace test_support
