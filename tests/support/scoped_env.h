// Environment variables changed for one scope and put back afterwards.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// Sets variables of this process and, when it goes, restores each one to
// what it was before (unset if it was unset), the last change first.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const std::string& name, const char* value) { Set(name, value); }
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Sets `name` to `value`; a null `value` unsets it.
  void Set(const std::string& name, const char* value);
  void Set(const std::string& name, const std::string& value) { Set(name, value.c_str()); }

 private:
  // Each changed name with its value before the change.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace test_support
