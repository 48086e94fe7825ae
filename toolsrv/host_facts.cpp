/*
 * Answers host questions from the running process: the two names are fixed text, while the
 * environment, files and PATH are asked anew on each call.
 */
#include "toolsrv/host_facts.h"

#include <sys/stat.h>

#include <cstdlib>

#include "base/look_path.h"

namespace toolsrv {

const HostFacts& HostFacts::Process() {
  static const HostFacts facts{
      .os = "linux",
      .arch = "amd64",
      .getenv =
          [](const std::string& name) {
            const char* v = std::getenv(name.c_str());
            // A string must not be built from a null pointer, so unset becomes "".
            return std::string(v ? v : "");
          },
      .exists =
          [](const std::string& path) {
            struct stat st;
            return ::stat(path.c_str(), &st) == 0;
          },
      .lookPath =
          [](const std::string& name) -> std::optional<std::string> {
            auto found = base::LookPath(name);
            if (!found.ok()) return std::nullopt;
            return std::move(*found);
          },
  };
  return facts;
}

}  // namespace toolsrv
