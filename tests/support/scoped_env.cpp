/*
 * Changes environment variables through one helper and keeps a history of old values, which the
 * destructor plays back in reverse.
 */
#include "tests/support/scoped_env.h"

#include <stdlib.h>

namespace test_support {
namespace {

void Put(const std::string& name, const char* value) {
  if (value != nullptr) {
    ::setenv(name.c_str(), value, 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace

void ScopedEnv::Set(const std::string& name, const char* value) {
  const char* old = ::getenv(name.c_str());
  // The old value is copied before the change, which may invalidate the pointer from getenv.
  saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
  Put(name, value);
}

ScopedEnv::~ScopedEnv() {
  // For an unset name set to "1" and then "2", this restores "1" first and then unsets it.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    Put(it->first, it->second ? it->second->c_str() : nullptr);
  }
}

}  // namespace test_support
