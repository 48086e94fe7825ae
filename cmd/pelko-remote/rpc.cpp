#include "cmd/pelko-remote/rpc.h"

#include "base/json_bind.h"
#include "base/json_stream.h"
#include "cmd/pelko-remote/rpc_methods.h"
#include "cmd/pelko-remote/rpc_writer.h"

namespace pelkoremote {

void serveRPC(const Service& service, int in_fd, int out_fd, const base::Context& io) {
  base::json::ValueStream requests(in_fd, io);
  RpcWriter writer(out_fd, io);
  const toolsrv::OutputFunc output = [&writer](std::string_view chunk) { writer.Notify(chunk); };
  for (;;) {
    auto next = requests.Next();
    if (next && !next->has_value()) return;  // the input ended
    // A fresh record per request: absent keys stay empty.
    RpcRequest request;
    std::optional<base::Error> unreadable;
    if (!next) {
      unreadable = next.error();
    } else if (base::Status st = base::json::BindInto(**next, request); !st) {
      // Well-formed but not a request (a list, a number, a "method" that is
      // not text); the id is kept when it was there.
      unreadable = std::move(st).error();
    }
    if (unreadable) {
      if (service.root.Done()) return;
      writer.Answer(request.ID, Reply::Failure(Fault::kParse, "parse error: " + unreadable->text()));
      continue;
    }
    const Call call{service, request, output};
    MethodFunc handle = FindMethod(request.Method);
    writer.Answer(request.ID, handle ? handle(call) : ToolCall(call));
  }
}

}  // namespace pelkoremote
