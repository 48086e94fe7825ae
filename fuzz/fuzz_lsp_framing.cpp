// Fuzzes what the session reads from a language server: the framing reader
// over the whole output, then the routing of every body it hands out.
// Checks that each body keeps to the length limit and costs input, that an
// answer's result is one JSON value, and that nothing crashes or leaks.
#include <cstdint>
#include <cstdlib>

#include "base/fd.h"
#include "base/json_scan.h"
#include "fuzz/input_fd.h"
#include "tools/lsp/framing.h"
#include "tools/lsp/incoming.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  base::UniqueFd fd = fuzz::InputFd(data, size);

  lsp::FrameReader reader(base::Context::Background(), fd.get());
  std::size_t consumed = 0;
  for (;;) {
    auto body = reader.Next();
    if (!body) break;
    // The shortest frame is "Content-Length:1\n\n" and one byte.
    consumed += 17 + body->size();
    if (body->empty() || body->size() > lsp::FrameReader::kMaxBody || consumed > size) std::abort();
    lsp::Incoming msg = lsp::DecodeIncoming(*body);
    if (auto answer = lsp::AnswerOf(msg)) {
      if (!answer->result.empty() && !base::json::Valid(answer->result)) std::abort();
    } else if (auto published = lsp::DiagnosticsOf(msg)) {
      const auto& list = published->Diagnostics.text;
      if (!list.empty() && !base::json::Valid(list)) std::abort();
    }
  }
  return 0;
}
