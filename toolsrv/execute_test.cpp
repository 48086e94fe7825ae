/*
 * Runs ExecuteInSandbox on real servers: first through its refusals, comparing error texts, then
 * through one complete command whose directory, variable, standard input and live output are all
 * checked.
 */
#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "toolsrv/output_stream.h"
#include "toolsrv/server.h"

namespace toolsrv {
namespace {

// Success reads as "", so a table row wanting "" expects no error.
std::string ErrText(const ExecResult& r) { return r.error ? r.error->text() : ""; }

ExecResult Exec(Server& s, const std::string& code, const std::string& language = "",
               bool trusted = false) {
  return s.ExecuteInSandbox(base::Context::Background(), code, language, 0, "default", trusted, "");
}

TEST(executeWithStdin, RefusalsComeBeforeAnythingRuns) {
  // The missing directory makes loading any profile fail, which the last row relies on; the yolo
  // server never loads one, so its rows get past that step.
  test_support::ScopedEnv env("PELKO_CFG_PATH", "/nonexistent/pelko-cfg");
  auto yolo = New("", {WithYolo()});
  auto sandboxed = New("");
  struct Case {
    Server* server;
    std::string code, language;
    bool trusted;
    std::string want;
  };
  const Case cases[] = {
      {yolo.get(), "echo hi", "python", false, "unsupported language: python (only bash is supported)"},
      {yolo.get(), "cat /etc/shadow", "", false, "dangerous pattern detected"},
      {yolo.get(), "echo /etc/shadow", "", true, ""},  // trusted: not screened
      {sandboxed.get(), "echo hi", "", false,
       "sandbox \"default\" not found: open /nonexistent/pelko-cfg/sandbox/default.yaml: No such file or "
       "directory"},
  };
  for (const auto& c : cases) {
    auto r = Exec(*c.server, c.code, c.language, c.trusted);
    EXPECT_EQ(ErrText(r), c.want) << c.code;
  }
}

TEST(executeWithStdin, RunsInTheServersDirectoryWithItsVariables) {
  auto s = New("/usr", {WithYolo()});
  s->SetEnv("PELKO_EXEC_TEST", "from server");
  std::string streamed;
  auto ctx = WithOutputStream(base::Context::Background(), [&](std::string_view p) { streamed += p; });
  // `cat` copies the standard input "in", which has no newline, so the expected output ends
  // without one. It is far below the cap, so the stream and the capture match.
  auto r = s->ExecuteInSandbox(ctx, "pwd; echo $PELKO_EXEC_TEST; cat", "bash", 5, "default", false, "in");
  EXPECT_EQ(ErrText(r), "");
  EXPECT_EQ(r.output, "/usr\nfrom server\nin");
  EXPECT_EQ(streamed, r.output);
  EXPECT_FALSE(s->Detach());  // the call has returned: nothing is waiting
}

}  // namespace
}  // namespace toolsrv
