// Fuzzes the request decoder: the stream of values, the binding of each into
// a request, the compaction of its id, and the whole loop over the input.
// Checks that every call makes progress, that each value handed out is one
// well-formed JSON value, and that nothing crashes or leaks.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/fd.h"
#include "base/json_bind.h"
#include "base/json_stream.h"
#include "base/json_write.h"
#include "cmd/pelko-remote/rpc.h"
#include "fuzz/input_fd.h"
#include "toolsrv/server.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    base::UniqueFd in = fuzz::InputFd(data, size);
    base::json::ValueStream stream(in.get(), base::Context::Background(), 4096);
    std::size_t outcomes = 0;
    for (;;) {
      auto next = stream.Next();
      // Each outcome consumes input, so there are never more than bytes + 1.
      if (++outcomes > size + 1) std::abort();
      if (!next) continue;
      if (!next->has_value()) break;
      std::string_view value = **next;
      if (!base::json::Valid(value)) std::abort();
      pelkoremote::RpcRequest request;
      (void)base::json::BindInto(value, request);
      std::string id;
      if (!request.ID.empty() && !base::json::AppendCompact(id, request.ID.text)) std::abort();
    }
  }
  {
    base::UniqueFd in = fuzz::InputFd(data, size);
    base::UniqueFd out(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    auto server = toolsrv::New("/nonexistent");
    pelkoremote::serveRPC(pelkoremote::Service{base::Context::Background(), server.get(), "/nonexistent"},
                          in.get(), out.get(), base::Context::Background());
  }
  return 0;
}
