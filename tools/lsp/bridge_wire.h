// The bridge's wire format: one JSON request and one JSON answer per
// connection, each written as one object followed by a line feed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "base/error.h"
#include "base/json_record.h"

namespace lsp {

struct BridgeRequest {
  std::string Method;
  std::string File;
  std::int64_t Line = 0;
  std::int64_t Col = 0;
  std::string NewName;
  std::string Query;
  bool Workspace = false;
  std::string Cwd;

  bool operator==(const BridgeRequest&) const = default;

  static constexpr auto JsonFields() {
    using base::json::kOmitEmpty;
    using base::json::Member;
    return std::tuple{Member("method", &BridgeRequest::Method),
                      Member("file", &BridgeRequest::File),
                      Member("line", &BridgeRequest::Line),
                      Member("col", &BridgeRequest::Col),
                      Member("new_name", &BridgeRequest::NewName, kOmitEmpty),
                      Member("query", &BridgeRequest::Query, kOmitEmpty),
                      Member("workspace", &BridgeRequest::Workspace, kOmitEmpty),
                      Member("cwd", &BridgeRequest::Cwd, kOmitEmpty)};
  }
};

struct BridgeResponse {
  base::json::Raw Result;  // the language server's result; empty when absent
  std::string Error;

  static constexpr auto JsonFields() {
    using base::json::kOmitEmpty;
    using base::json::Member;
    return std::tuple{Member("result", &BridgeResponse::Result, kOmitEmpty),
                      Member("error", &BridgeResponse::Error, kOmitEmpty)};
  }
};

// Members in the order of the fields; empty optional members left out. The
// result is the line to write, line feed included.
[[nodiscard]] std::string EncodeRequest(const BridgeRequest& req);
[[nodiscard]] std::string EncodeResponse(const BridgeResponse& resp);

// Keys are matched regardless of case; unknown ones are ignored; a member of
// the wrong type is an error.
[[nodiscard]] base::Result<BridgeRequest> DecodeRequest(std::string_view json);
[[nodiscard]] base::Result<BridgeResponse> DecodeResponse(std::string_view json);

}  // namespace lsp
