#include "tools/lsp/tool.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>

#include "base/context.h"
#include "tools/lsp/adapter.h"
#include "tools/lsp/bridge.h"
#include "tools/lsp/client.h"
#include "tools/lsp/json_raw.h"
#include "tools/lsp/locations.h"

namespace lsp {
namespace {

// Decimal text as an integer; 0 when it doesn't parse.
std::int64_t Atoi(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return ec == std::errc() && end == s.data() + s.size() ? n : 0;
}

void WriteOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

base::Result<BridgeRequest> ToolRequest(std::string_view input_json) {
  std::string file, line, character;
  if (input_json != "null") {
    auto members = ObjectMembers(input_json);
    if (!members) return members.error();
    for (const RawMember& m : *members) {
      base::Status st;
      if (KeyEquals(m.key, "file")) st = BindString(m.raw, "file", file);
      else if (KeyEquals(m.key, "line")) st = BindString(m.raw, "line", line);
      else if (KeyEquals(m.key, "character")) st = BindString(m.raw, "character", character);
      if (!st) return st.error();
    }
  }
  BridgeRequest req;
  req.Method = "definition";
  req.File = AbsPath(file).value_or("");
  req.Line = Atoi(line) - 1;
  req.Col = Atoi(character);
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
  auto input = ReadJsonValue(base::Context::Background(), STDIN_FILENO, std::nullopt);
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
  WriteOut(FormatLocations(*result));
  return 0;
}

}  // namespace lsp
