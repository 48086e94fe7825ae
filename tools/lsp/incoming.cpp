#include "tools/lsp/incoming.h"

#include "base/json_bind.h"

namespace lsp {
namespace {

bool Present(const base::json::Raw& raw) { return !raw.empty() && raw.text != "null"; }

}  // namespace

Incoming DecodeIncoming(std::string_view body) {
  Incoming msg;
  // Every member but "method" is raw, so the only mismatches are a body that
  // is no object (nothing bound) and a "method" that is no text (left
  // empty); either way the message goes where its members say.
  (void)base::json::BindInto(body, msg);
  return msg;
}

std::optional<Answer> AnswerOf(Incoming& msg) {
  if (!Present(msg.Id) || !msg.Method.empty()) return std::nullopt;
  Answer answer;
  // An id that is not an integer stays 0, which no request has.
  (void)base::json::BindInto(msg.Id.text, answer.id);
  if (!Present(msg.Error)) answer.result = std::move(msg.Result.text);
  return answer;
}

std::optional<PublishedDiagnostics> DiagnosticsOf(const Incoming& msg) {
  if (msg.Method != "textDocument/publishDiagnostics" || !Present(msg.Params)) return std::nullopt;
  auto params = base::json::Bind<PublishedDiagnostics>(msg.Params.text);
  if (!params) return std::nullopt;
  return std::move(*params);
}

}  // namespace lsp
