#include "tools/lsp/bridge_wire.h"

#include "base/json_bind.h"
#include "base/json_write.h"

namespace lsp {

std::string EncodeRequest(const BridgeRequest& req) {
  std::string out;
  // A request holds no raw member, so writing it cannot fail.
  (void)base::json::EncodeTo(out, req);
  out += '\n';
  return out;
}

std::string EncodeResponse(const BridgeResponse& resp) {
  std::string out;
  if (auto st = base::json::EncodeTo(out, resp); !st) {
    // Only a result that is not JSON gets here; say so instead of sending it.
    out.clear();
    (void)base::json::EncodeTo(out, BridgeResponse{{}, "invalid result: " + st.error().text()});
  }
  out += '\n';
  return out;
}

base::Result<BridgeRequest> DecodeRequest(std::string_view json) {
  return base::json::Bind<BridgeRequest>(json);
}

base::Result<BridgeResponse> DecodeResponse(std::string_view json) {
  return base::json::Bind<BridgeResponse>(json);
}

}  // namespace lsp
