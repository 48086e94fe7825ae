// Profile texts from anywhere: the reader never crashes or throws, and a
// profile it accepts always wraps into a well-formed landrun command line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sandbox/config.h"
#include "sandbox/landrun.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto cfg = sandbox::LoadSandbox(text);
  if (!cfg.ok()) return 0;
  const auto getenv = [](const std::string& name) {
    return name == "HOME" ? std::string("/home/u") : std::string();
  };
  const auto everythingExists = [](const std::string&) { return true; };
  const auto words = sandbox::landrunWords(*cfg, {"bash", "-c", "x"}, "/w", getenv, everythingExists);
  if (words.size() < 5 || words.front() != "landrun" || words[words.size() - 4] != "--") {
    std::abort();
  }
  return 0;
}
