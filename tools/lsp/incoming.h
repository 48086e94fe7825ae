// What is read from a language server's messages: the members that route an
// answer to its request or keep the diagnostics a server publishes. Every
// other member is ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/json_record.h"

namespace lsp {

struct Incoming {
  base::json::Raw Id;      // "null" counts as absent
  std::string Method;      // empty for answers
  base::json::Raw Result;  // "null" for a null result, empty when absent
  base::json::Raw Error;   // only its presence counts
  base::json::Raw Params;

  static constexpr auto JsonFields() {
    using base::json::Member;
    return std::tuple{Member("id", &Incoming::Id), Member("method", &Incoming::Method),
                      Member("result", &Incoming::Result), Member("error", &Incoming::Error),
                      Member("params", &Incoming::Params)};
  }
};

// A body that is not a JSON object gives a message without members, which
// routes nowhere; a "method" that is not text reads as none.
[[nodiscard]] Incoming DecodeIncoming(std::string_view body);

struct Answer {
  std::int64_t id = 0;  // 0 (which no request has) when the id is not an integer
  std::string result;   // empty when the server answered with an error object
};

// The answer a message carries: it has an id and no method.
[[nodiscard]] std::optional<Answer> AnswerOf(Incoming& msg);

struct PublishedDiagnostics {
  std::string Uri;
  base::json::Raw Diagnostics;  // the list as the server wrote it

  static constexpr auto JsonFields() {
    using base::json::Member;
    return std::tuple{Member("uri", &PublishedDiagnostics::Uri),
                      Member("diagnostics", &PublishedDiagnostics::Diagnostics)};
  }
};

// The parameters of a "textDocument/publishDiagnostics" notification; nullopt
// for any other message and for parameters that don't parse.
[[nodiscard]] std::optional<PublishedDiagnostics> DiagnosticsOf(const Incoming& msg);

}  // namespace lsp
