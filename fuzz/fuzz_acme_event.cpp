// Feeds arbitrary bytes, in reads of varying size, to the acme event reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "acme/event.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the read size, so splits inside messages are explored.
  std::size_t step = data[0] % 32 + 1;
  std::string in(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t pos = 0;
  acme::EventReader reader([&]() -> base::Result<std::string> {
    std::string chunk = in.substr(pos, step);
    pos += chunk.size();
    return chunk;
  });
  for (int i = 0; i < 1000; ++i) {
    auto e = reader.Next();
    if (!e.ok()) break;
    (void)acme::FormatWriteBack(*e);
  }
  return 0;
}
