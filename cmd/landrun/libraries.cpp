#include "cmd/landrun/libraries.h"

namespace landrun {

base::Status AddLibraryRules(const std::string&, Options&, const Logger&) {
  return base::Error("--ldd: not available yet");
}

}  // namespace landrun
