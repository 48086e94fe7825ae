// The catalogue methods of the built pelko-remote, request lines in and
// answer lines out, compared byte for byte.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fs.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using test_support::ReadFile;
using test_support::WriteFile;

// Gives each test its own directory tree. A test first writes its tool files and then calls Serve,
// which starts a new process each time, so nothing carries over between calls except the files.
class CatalogueTest : public ::testing::Test {
 protected:
  // Members are initialised before this body runs, so root_ can be used although it is declared
  // further down.
  CatalogueTest() {
    fs::create_directories(root_ / "tools");
    fs::create_directories(root_ / "cfg");
    fs::create_directories(root_ / "work");
  }

  void WriteTool(const std::string& name, const std::string& text) {
    WriteFile(root_ / "tools" / name, text);
  }

  // Runs "pelko-remote serve" with `input` as its whole standard input and
  // gives its standard output.
  std::string Serve(const std::string& input) {
    // With plain files instead of pipes, neither side can block on a full pipe, and the end of the
    // file ends the input.
    const fs::path in_file = root_ / "input";
    WriteFile(in_file, input);
    const fs::path out_file = root_ / "output";
    const char* build = std::getenv("PELKO_BUILD_DIR");
    const std::string program = std::string(build ? build : ".") + "/bin/pelko-remote";
    const std::string cwd = (root_ / "work").string(), tools = (root_ / "tools").string();
    std::vector<std::string> args = {program, "serve", "--cwd", cwd, "--tools", tools};
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which must stay unchanged until the spawn. The
    // list has to end with a null pointer.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // This is the child's whole environment; no variable set in the test process reaches it.
    std::vector<std::string> env_strings = {"PELKO_CFG_PATH=" + (root_ / "cfg").string(),
                                            "HOME=" + root_.string(), "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, in_file.c_str(), O_RDONLY, 0);
    // Truncated on opening, so a second call in the same test would not see the first one's
    // output.
    posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    int rc = ::posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // An ASSERT macro needs a function returning void, so the failure is recorded here and the
    // call returns early, with no child to wait for.
    EXPECT_EQ(rc, 0) << program;
    if (rc != 0) return "";
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Read only after the child has ended, when its output is complete.
    return ReadFile(out_file);
  }

  // Must stay above root_, which is initialised from it.
  test_support::TempDir dir_{"pelko-catalogue-"};
  const fs::path root_ = dir_.path();
};

// The meta file is there to show that it has no effect: the answer must equal the golden file byte
// for byte.
TEST_F(CatalogueTest, ListToolsIsTheFiveBuiltins) {
  // Loaded-tool meta files change nothing in pelko-remote's list.
  WriteTool("t.meta", R"({"description":"not listed","tier":"warm"})");
  const std::string golden = ReadFile(fs::path(CATALOGUE_TESTDATA) / "list_tools.golden");
  // "params" is not looked at.
  EXPECT_EQ(Serve(R"({"jsonrpc":"2.0","id":1,"method":"list_tools","params":[7]})"), golden);
}

TEST_F(CatalogueTest, TiersAndParallelReadFromMetaFiles) {
  // The capital letters in the keys are deliberate: they must be matched regardless of case.
  WriteTool("warm.meta", R"({"Tier":"warm","READONLY":true})");
  // Tier and read-only flag set inside a variant do not count, so this tool gets the same answers
  // as one without them, "hot" and false.
  WriteTool("variant.meta", R"({"variants":[{"match":{"os":"linux"},"tier":"warm","readOnly":true}]})");
  WriteTool("broken.meta", R"({"tier":)");
  WriteTool("shell.meta", R"({"tier":"cold"})");
  // The ten requests follow one another with no separator, and one newline ends them all, so the
  // server has to find where each object stops. Request 4 names an existing meta file through a
  // path and still gets the default tier. Requests 8 and 10 ask about the same tool: with
  // arguments the answer is "warm", without them it is the "cold" of the meta file.
  const std::string input =
      R"({"id":1,"method":"result_tier","params":{"name":"warm"}})"
      R"({"id":2,"method":"result_tier","params":{"name":"variant"}})"
      R"({"id":3,"method":"result_tier","params":{"name":"broken"}})"
      R"({"id":4,"method":"result_tier","params":{"name":"../tools/warm"}})"
      R"({"id":5,"method":"is_parallel_read","params":{"name":"warm"}})"
      R"({"id":6,"method":"is_parallel_read","params":{"name":"variant"}})"
      R"({"id":7,"method":"is_parallel_read","params":{"name":"absent"}})"
      R"({"id":8,"method":"result_tier_args","params":{"name":"shell","args":{"cmd":1}}})"
      R"({"id":9,"method":"result_tier_args","params":{"name":"warm"}})"
      R"({"id":10,"method":"result_tier","params":{"name":"shell"}})"
      "\n";
  // One answer per line, in request order, each with the id of its request.
  EXPECT_EQ(Serve(input),
            "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":\"warm\"}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":\"hot\"}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":\"hot\"}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":4,\"result\":\"hot\"}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":5,\"result\":true}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":6,\"result\":false}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":false}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":8,\"result\":\"warm\"}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":9,\"result\":\"warm\"}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":10,\"result\":\"cold\"}\n");
}

TEST_F(CatalogueTest, UnreadableParamsAre32602) {
  // Three ways to be unreadable: no params at all, a name that is not a string, and params that
  // are not an object.
  const std::string out = Serve(
      R"({"id":1,"method":"result_tier"})"
      R"({"id":2,"method":"is_parallel_read","params":{"name":5}})"
      R"({"id":3,"method":"result_tier_args","params":"shell"})"
      "\n");
  std::istringstream lines(out);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    ++n;
    // Searching from the end with start position 0 can match only at the beginning, so this is a
    // prefix test. The message text after the prefix is left open.
    EXPECT_EQ(line.rfind("{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(n) +
                             ",\"error\":{\"code\":-32602,\"message\":\"",
                         0),
              0u)
        << line;
  }
  // Without this count, empty output would pass, since the loop would check nothing.
  EXPECT_EQ(n, 3);
}

TEST_F(CatalogueTest, ToolNamesAreUnknownToolsInPelkoRemote) {
  // An executable with a meta file is still not callable: pelko-remote has
  // no loaded-tool registry, so nothing runs.
  WriteTool("t", "#!/bin/sh\ntouch ran\n");
  fs::permissions(root_ / "tools" / "t", fs::perms::owner_all);
  // The refusal is an ordinary result marked isError, not a JSON-RPC error, and asking for
  // elevation does not change it.
  EXPECT_EQ(Serve(R"({"id":1,"method":"t","params":{"elevated":true}})"),
            "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"content\":[{\"text\":\"unknown tool: "
            "t\",\"type\":\"text\"}],\"isError\":true}}\n");
  EXPECT_FALSE(fs::exists(root_ / "work" / "ran"));
}

}  // namespace
