/*
 * Checks the quoting and marker rules by table, then runs built scripts in a real bash. The bash
 * tests plant a `touch` command in the input or in the program path. The file it would create must
 * not exist afterwards, which shows that the text stayed data.
 */
#include "toolsrv/shell_quote.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace toolsrv {
namespace {

TEST(ShellQuote, Table) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"/opt/tools/run-me_1.sh", "/opt/tools/run-me_1.sh"},
      {"", "''"},
      {"/tools/my tool", "'/tools/my tool'"},
      {"/t/$(id)", "'/t/$(id)'"},
      {"/t/a;b", "'/t/a;b'"},
      {"/t/it's", "'/t/it'\\''s'"},
      {"~/x", "'~/x'"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShellQuote(c.in), c.want) << c.in;
}

TEST(HereDocMarker, Table) {
  struct Case {
    std::string body, want;
  };
  // Only a whole line counts: the leading space in the last case and the longer name before it
  // leave the plain marker free.
  const Case cases[] = {
      {R"({"a":1})", "PELKO_EOF"},
      {"PELKO_EOF", "PELKO_EOF_X"},
      {"x\nPELKO_EOF\ny", "PELKO_EOF_X"},
      {"PELKO_EOF\nPELKO_EOF_X", "PELKO_EOF_X_X"},
      {"PELKO_EOF_X", "PELKO_EOF"},
      {" PELKO_EOF", "PELKO_EOF"},
  };
  for (const Case& c : cases) EXPECT_EQ(HereDocMarker(c.body), c.want) << c.body;
}

// Runs `script` with bash and gives its standard output.
std::string RunBash(const std::string& script) {
  test_support::TempDir dir;
  std::string path = dir.Write("script", script);
  std::string out;
  FILE* p = ::popen(("bash " + path).c_str(), "r");
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  ::pclose(p);
  return out;
}

TEST(PipeHereDoc, ArgumentTextCannotEndTheDocument) {
  test_support::TempDir dir;
  const std::string flag = dir.path() + "/ran";
  // Holds the default marker as a line of its own with a command after it, and a substitution that
  // an unquoted here-document would expand.
  const std::string input = "{\"x\":\"\nPELKO_EOF\ntouch " + flag + "\n$(touch " + flag + ")\"}";
  const std::string out = RunBash(PipeHereDoc("cat", input));
  EXPECT_EQ(out, input + "\n");
  EXPECT_FALSE(std::filesystem::exists(flag));
}

TEST(PipeHereDoc, ProgramPathIsOneWord) {
  test_support::TempDir dir;
  const std::string flag = dir.path() + "/ran";
  // Unquoted, bash would split this path at the space and run `touch` after the semicolon.
  std::string program = dir.Write("my tool;touch " + flag, "#!/bin/sh\ntr a-z A-Z\n", 0755);
  EXPECT_EQ(RunBash(PipeHereDoc(program, "abc")), "ABC\n");
  EXPECT_FALSE(std::filesystem::exists(flag));
}

}  // namespace
}  // namespace toolsrv
