// Feeds arbitrary bytes to the 9P stream framing, the message decoder and
// the directory-entry decoder; a decoded message must encode back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ninep/dir.h"
#include "ninep/fcall.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  (void)ninep::DecodeDirs(in);
  while (!in.empty()) {
    auto len = ninep::FrameLength(in, 1 << 16);
    if (!len.ok() || *len == 0 || *len > in.size()) break;
    auto msg = ninep::Decode(in.substr(0, *len));
    if (msg.ok()) {
      auto again = ninep::Encode(*msg);
      if (!again.ok() || *again != in.substr(0, *len)) std::abort();
    }
    in.remove_prefix(*len);
  }
  return 0;
}
