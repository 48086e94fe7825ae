/*
 * Builds the list in flag order and scans the entries made so far for each new one, so a repeated
 * name overwrites in place.
 */
#include "cmd/landrun/environment.h"

#include <string_view>

namespace landrun {

std::vector<std::string> BuildEnvironment(const std::vector<std::string>& env_flags,
                                          const Getenv& getenv) {
  std::vector<std::string> entries;
  entries.reserve(env_flags.size());
  for (const std::string& flag : env_flags) {
    std::string entry;
    std::size_t eq = flag.find('=');
    if (eq != std::string::npos) {
      entry = flag;
    } else if (const char* value = getenv(flag.c_str()); value != nullptr) {
      entry = flag + "=" + value;
    } else {
      continue;
    }
    // Keeping the '=' stops "A" from matching "AB=1"; for "B=x=y" the name is "B=".
    std::string_view name(entry.data(), entry.find('=') + 1);  // "NAME="
    bool replaced = false;
    for (std::string& old : entries) {
      if (old.starts_with(name)) {
        // This may invalidate name, which points into entry, so the loop must end here.
        old = std::move(entry);
        replaced = true;
        break;
      }
    }
    if (!replaced) entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace landrun
