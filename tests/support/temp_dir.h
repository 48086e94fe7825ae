// Private temporary directories for tests.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Makes a new directory of mode 0700 named `prefix` and six random
// characters under `parent` (the system temporary directory when empty) and
// gives its path. A test cannot go on without it, so failing aborts.
std::string MakeTempDir(std::string_view prefix, const std::string& parent = {});

// A directory made by MakeTempDir, removed with everything in it when the
// object goes.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "pelko-test.", const std::string& parent = {})
      : path_(MakeTempDir(prefix, parent)) {}
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `rel` below the directory.
  std::string Path(std::string_view rel) const { return path_ + "/" + std::string(rel); }
  // Writes `bytes` to `rel` as WriteFile does; the file's full path.
  std::string Write(std::string_view rel, std::string_view bytes, mode_t mode = 0644) const;
  std::string Write(std::string_view rel, const std::vector<unsigned char>& bytes,
                    mode_t mode = 0644) const;
  // Makes the directory `rel` with any missing parents; its full path.
  std::string Mkdir(std::string_view rel) const;

 private:
  std::string path_;
};

}  // namespace test_support
