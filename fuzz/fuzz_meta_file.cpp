// Meta files come from tool authors: parsing and resolving any text must
// neither crash nor hang, and a variant never turns readOnly or sudo off.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "toolsrv/meta_file.h"

namespace {

toolsrv::HostFacts FuzzHost() {
  return toolsrv::HostFacts{
      .os = "linux",
      .arch = "amd64",
      .getenv = [](const std::string& n) { return n.size() % 2 ? std::string("1") : std::string(); },
      .exists = [](const std::string& p) { return p.size() % 3 == 0; },
      .lookPath = [](const std::string&) { return std::optional<std::string>(); },
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto meta = toolsrv::ParseMetaFile(text);
  if (!meta.ok()) return 0;
  static const toolsrv::HostFacts host = FuzzHost();
  if (auto resolved = meta->Resolve(host)) {
    if ((meta->readOnly && !resolved->readOnly) || (meta->sudo && !resolved->sudo)) __builtin_trap();
    if (!resolved->variants.empty()) __builtin_trap();
  }
  return 0;
}
