// symlocate for tests: adds the fake language server (files "*.fake") to the
// adapter table and takes its time limits from PELKO_TEST_TUNING_MS
// ("idle_check,idle_limit,request_read,connect,answer" in milliseconds).
#include <cstdlib>
#include <sstream>

#include "tools/lsp/adapter.h"
#include "tools/lsp/tool.h"
#include "tools/lsp/tuning.h"

int main(int argc, char** argv) {
  if (const char* fake = std::getenv("PELKO_TEST_FAKE_LSP")) {
    lsp::testing::AddAdapter({"fake", {".fake"}, {"fake-lsp.json"}, {fake}, std::nullopt});
  }
  if (const char* t = std::getenv("PELKO_TEST_TUNING_MS")) {
    std::istringstream in(t);
    long long ms[5];
    char comma;
    in >> ms[0] >> comma >> ms[1] >> comma >> ms[2] >> comma >> ms[3] >> comma >> ms[4];
    using std::chrono::milliseconds;
    lsp::testing::SetTuning({milliseconds(ms[0]), milliseconds(ms[1]), milliseconds(ms[2]),
                             milliseconds(ms[3]), milliseconds(ms[4])});
  }
  return lsp::ToolMain(argc, argv);
}
