/*
 * Unpacks a list of entries into a newly made directory and hands its path to the caller, who then
 * has to remove it. The directory name is retried until an unused one is found. If an entry fails,
 * the whole directory goes and the caller gets only the error.
 */
#include "cmd/pelko-remote/embedded_tools.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "base/path_join.h"
#include "base/files.h"

namespace pelkoremote {
namespace {

std::uint32_t RandomNumber() {
  std::uint32_t v = 0;
  if (::getrandom(&v, sizeof v, 0) != sizeof v) v = static_cast<std::uint32_t>(std::rand());
  return v;
}

// A new directory named prefix + random digits in `parent`.
base::Result<std::string> MakeTempDir(const std::string& parent, const std::string& prefix) {
  for (int attempt = 0; attempt < 10000; ++attempt) {
    std::string path = base::JoinPath({parent, prefix + std::to_string(RandomNumber())});
    // mkdir fails on a name that exists, so success proves the directory is new.
    if (::mkdir(path.c_str(), 0700) == 0) return path;
    // Only a taken name is worth another try; a missing parent, say, would fail each time.
    if (errno != EEXIST) return base::ErrnoError("mkdirtemp " + parent + "/" + prefix + "*", errno);
  }
  return base::ErrnoError("mkdirtemp " + parent + "/" + prefix + "*", EEXIST);
}

}  // namespace

base::Result<std::string> extractEmbeddedTools(const std::vector<EmbeddedEntry>& entries) {
  const char* tmpdir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  auto dir = MakeTempDir(tmpdir && *tmpdir ? tmpdir : "/tmp", "pelko-tools-");
  if (!dir) return dir;
  for (const EmbeddedEntry& e : entries) {
    std::string target = *dir + "/" + std::string(e.path);
    base::Status st = e.is_dir ? base::MkdirAll(target, 0755) : base::WriteFile(target, e.data, 0755);
    if (!st) {
      (void)base::RemoveAll(*dir);
      return std::move(st).error();
    }
  }
  return dir;
}

}  // namespace pelkoremote
