#include "tools/lsp/bridge_wire.h"

#include "tools/lsp/json_raw.h"

namespace lsp {

std::string EncodeRequest(const BridgeRequest& req) {
  std::string out = "{\"method\":" + JsonQuote(req.Method) + ",\"file\":" + JsonQuote(req.File) +
                    ",\"line\":" + std::to_string(req.Line) + ",\"col\":" + std::to_string(req.Col);
  if (!req.NewName.empty()) out += ",\"new_name\":" + JsonQuote(req.NewName);
  if (!req.Query.empty()) out += ",\"query\":" + JsonQuote(req.Query);
  if (req.Workspace) out += ",\"workspace\":true";
  if (!req.Cwd.empty()) out += ",\"cwd\":" + JsonQuote(req.Cwd);
  return out + "}\n";
}

std::string EncodeResponse(const BridgeResponse& resp) {
  std::string out = "{";
  if (!resp.Result.empty()) out += "\"result\":" + resp.Result;
  if (!resp.Error.empty()) {
    if (out.size() > 1) out += ",";
    out += "\"error\":" + JsonQuote(resp.Error);
  }
  return out + "}\n";
}

base::Result<BridgeRequest> DecodeRequest(std::string_view json) {
  auto members = ObjectMembers(json);
  if (!members) return members.error();
  BridgeRequest req;
  for (const RawMember& m : *members) {
    base::Status st;
    if (KeyEquals(m.key, "method")) st = BindString(m.raw, "method", req.Method);
    else if (KeyEquals(m.key, "file")) st = BindString(m.raw, "file", req.File);
    else if (KeyEquals(m.key, "line")) st = BindInt(m.raw, "line", req.Line);
    else if (KeyEquals(m.key, "col")) st = BindInt(m.raw, "col", req.Col);
    else if (KeyEquals(m.key, "new_name")) st = BindString(m.raw, "new_name", req.NewName);
    else if (KeyEquals(m.key, "query")) st = BindString(m.raw, "query", req.Query);
    else if (KeyEquals(m.key, "workspace")) st = BindBool(m.raw, "workspace", req.Workspace);
    else if (KeyEquals(m.key, "cwd")) st = BindString(m.raw, "cwd", req.Cwd);
    if (!st) return st.error();
  }
  return req;
}

base::Result<BridgeResponse> DecodeResponse(std::string_view json) {
  auto members = ObjectMembers(json);
  if (!members) return members.error();
  BridgeResponse resp;
  for (const RawMember& m : *members) {
    if (KeyEquals(m.key, "result")) {
      resp.Result = std::string(m.raw);
    } else if (KeyEquals(m.key, "error")) {
      if (auto st = BindString(m.raw, "error", resp.Error); !st) return st.error();
    }
  }
  return resp;
}

}  // namespace lsp
