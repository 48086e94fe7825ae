/*
 * Reads one JSON request from standard input, asks for the definition it names and prints the
 * locations found. ToolRequest turns the text into a BridgeRequest, ClientRequest fetches the raw
 * answer and FormatLocations makes the lines. With "--bridge" as first argument the same program
 * runs the bridge instead.
 */
#include "tools/lsp/tool.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "base/context.h"
#include "base/json_bind.h"
#include "base/json_stream.h"
#include "tools/lsp/adapter.h"
#include "tools/lsp/bridge.h"
#include "tools/lsp/client.h"
#include "tools/lsp/locations.h"

namespace lsp {
namespace {

constexpr std::size_t kMaxInputBytes = 16 << 20;

// The tool's arguments: all strings, the numbers included.
struct ToolInput {
  std::string File;
  std::string Line;
  std::string Character;
  static constexpr auto JsonFields() {
    using base::json::Member;
    return std::tuple{Member("file", &ToolInput::File), Member("line", &ToolInput::Line),
                      Member("character", &ToolInput::Character)};
  }
};

// Decimal text as an integer; 0 when it doesn't parse.
std::int64_t Atoi(std::string_view s) {
  // from_chars accepts a leading minus but no plus, so the plus is taken off first.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // The whole text must be used up: "12" gives 12, while "12x" and a number too large for 64 bits
  // give 0.
  return ec == std::errc() && end == s.data() + s.size() ? n : 0;
}

void WriteOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

base::Result<BridgeRequest> ToolRequest(std::string_view input_json) {
  auto input = base::json::Bind<ToolInput>(input_json);
  if (!input) return input.error();
  BridgeRequest req;
  req.Method = "definition";
  req.File = AbsPath(input->File).value_or("");
  // The input counts lines from 1 and the request from 0, so "41" becomes 40.
  req.Line = Atoi(input->Line) - 1;
  req.Col = Atoi(input->Character);
  return req;
}

int ToolMain(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--bridge") == 0) {
    if (auto st = RunBridge(); !st) {
      std::fprintf(stderr, "bridge: %s\n", st.error().text().c_str());
      return 1;
    }
    return 0;
  }
  auto input = base::json::ReadOneValue(STDIN_FILENO, base::Context::Background(), std::nullopt,
                                        kMaxInputBytes);
  base::Result<BridgeRequest> req = input ? ToolRequest(*input) : base::Result<BridgeRequest>(input.error());
  if (!req) {
    std::fprintf(stderr, "error: %s\n", req.error().text().c_str());
    return 1;
  }
  auto result = ClientRequest(*req);
  if (!result) {
    std::fprintf(stderr, "error: %s\n", result.error().text().c_str());
    return 1;
  }
  // Finding nothing still counts as success: the not-found text goes to stdout and the exit code
  // is 0.
  WriteOut(FormatLocations(*result));
  return 0;
}

}  // namespace lsp
