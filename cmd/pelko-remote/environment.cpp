/*
 * Changes the environment of the whole process through setenv.
 */
#include "cmd/pelko-remote/environment.h"

#include <stdlib.h>

#include "base/path_join.h"
#include "paths/paths.h"

namespace pelkoremote {

void prepareCommandEnvironment(const std::string& tools) {
  ::setenv("PELKO_TOOLS_PATH", tools.c_str(), 1);
  const char* old = ::getenv("PATH");
  // Copies the old value first, because old points into the environment that setenv is about to
  // change.
  std::string path = base::JoinPath({paths::Home(), ".cache", "pelko", "bin"}) + ":" + (old ? old : "");
  ::setenv("PATH", path.c_str(), 1);
}

}  // namespace pelkoremote
