// pelko-remote in standard-stream mode, driven through pipes: start-up,
// exit statuses, the files it writes, and whole request transcripts compared
// line for line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/pelko-remote/remote_process.h"
#include "tests/support/fs.h"
#include "tests/support/temp_dir.h"

namespace pelkotest {
namespace {

using namespace std::chrono_literals;

using test_support::ListDir;
using test_support::ModeOf;
using test_support::ReadFile;
using test_support::WriteFile;

// Starts the built program in a private directory tree and checks its answers, stderr, exit status
// and files. Serve() prepares a Launch that a test may still alter. RunRemote then suits tests
// that need only the final result, while RemoteProcess serves those that must look at files, send
// signals or close the input while the program is alive. Most comparisons are exact, so a change
// of wording, field order or file mode in the program shows up here.
bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Each test gets its own home, configuration and temporary directories, so
// nothing touches the real ones.
class Remote : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"/home", "/cfg", "/tmp", "/work"}) ASSERT_EQ(::mkdir((root_ + d).c_str(), 0755), 0);
  }

  // Flags follow the "serve" word. The environment is complete as listed, with nothing inherited
  // from the test, and the process starts in work(), which is therefore what a relative --cwd
  // refers to.
  Launch Serve(std::vector<std::string> flags = {}) {
    Launch l;
    l.args = {"serve"};
    l.args.insert(l.args.end(), flags.begin(), flags.end());
    l.env = {{"HOME", home()}, {"PELKO_CFG_PATH", cfg()}, {"TMPDIR", tmp()}, {"PATH", "/usr/bin:/bin"}};
    l.cwd = work();
    return l;
  }
  std::string home() const { return root_ + "/home"; }
  std::string cfg() const { return root_ + "/cfg"; }
  std::string tmp() const { return root_ + "/tmp"; }
  std::string work() const { return root_ + "/work"; }
  // Where the program writes the active profile as long as PELKO_CFG_PATH is set to cfg().
  std::string profile() const { return cfg() + "/sandbox/default.yaml"; }

  // Must stay declared before root_: members are initialised in declaration order, and root_ takes
  // its path from dir_.
  test_support::TempDir dir_{"pelko-remote-it."};
  const std::string root_ = dir_.path();
};

std::string Golden(const std::string& name) { return ReadFile(std::string(TESTDATA_DIR) + "/" + name); }

TEST_F(Remote, Transcript) {
  // Requests are split by JSON value, not by line: the first line holds two, and the third request
  // spans three lines. The input stops inside the last object on purpose, to show how a cut-off
  // request is answered.
  const std::string input =
      R"({"jsonrpc":"2.0","id":7,"method":"ping"}{"jsonrpc":"2.0","id":"7","method":"ping"})" "\n"
      "{\"id\": {\"a\": [1, 2]},\n  \"method\":\n  \"ping\"}\n"
      R"({"method":"ping"})" "\n"
      R"([{"id":1,"method":"ping"}])" "\n"
      R"({"id":8,"method":"ping","params":[1,2,3]})" "\n"
      R"({"id":9,"method":"Ping"})" "\n"
      R"({"id":10,"method":""})" "\n"
      R"({"ID":11})" "\n"
      R"({"id":12,"method":"set_cwd"})" "\n"
      R"({"id":13,"method":"set_cwd","params":{}})" "\n"
      R"({"id":14,"method":"set_cwd","params":{"dir":5}})" "\n"
      R"({"id":15,"method":"set_env","params":{"Key":"A","VALUE":"1"}})" "\n"
      R"({"id":16,"method":"set_allow_tools","params":{}})" "\n"
      R"({"id":17,"method":"set_allow_tools","params":{"names":["a","b"]}})" "\n"
      R"({"id":18,"method":"host_info"})" "\n"
      R"({"id":19,"method":"ping",,})" "\n"
      R"({"id":20,"method":3})" "\n"
      R"({"id":21,"method":"<b>&</b>"})" "\n"
      R"({"id":22.5e1,"METHOD":"ping"})" "\n"
      R"({"jsonrpc":2,"id":23,"method":"ping","Method":"Ping"})" "\n"
      R"({"id":24,"method":"ping"}{"id":25,"meth)";
  // Answers in the order of the requests. Ids come back as written (22.5e1 stays so, "7" stays a
  // string), and a request without one gets null. Member names match in any case, and of "method"
  // and "Method" the later wins, so id 23 asks for "Ping". Broken syntax, as in the line with id
  // 19, loses the id, while a wrong type, as with id 20, keeps it. Reading goes on after either.
  const std::vector<std::string> want = {
      R"({"jsonrpc":"2.0","id":7,"result":"pong"})",
      R"({"jsonrpc":"2.0","id":"7","result":"pong"})",
      R"({"jsonrpc":"2.0","id":{"a":[1,2]},"result":"pong"})",
      R"({"jsonrpc":"2.0","id":null,"result":"pong"})",
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error: json: cannot unmarshal array into value of type object"}})",
      R"({"jsonrpc":"2.0","id":8,"result":"pong"})",
      R"({"jsonrpc":"2.0","id":9,"result":{"content":[{"text":"unknown tool: Ping","type":"text"}],"isError":true}})",
      R"({"jsonrpc":"2.0","id":10,"result":{"content":[{"text":"unknown tool: ","type":"text"}],"isError":true}})",
      R"({"jsonrpc":"2.0","id":11,"result":{"content":[{"text":"unknown tool: ","type":"text"}],"isError":true}})",
      R"({"jsonrpc":"2.0","id":12,"error":{"code":-32602,"message":"unexpected end of JSON input"}})",
      R"({"jsonrpc":"2.0","id":13,"result":true})",
      R"({"jsonrpc":"2.0","id":14,"error":{"code":-32602,"message":"json: cannot unmarshal number into field \"dir\" of type string"}})",
      R"({"jsonrpc":"2.0","id":15,"result":true})",
      R"({"jsonrpc":"2.0","id":16,"result":true})",
      R"({"jsonrpc":"2.0","id":17,"result":true})",
      R"({"jsonrpc":"2.0","id":18,"result":{"arch":"amd64","is_git_repo":false,"platform":"linux"}})",
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error: invalid character ',' looking for beginning of object key string"}})",
      R"({"jsonrpc":"2.0","id":20,"error":{"code":-32700,"message":"parse error: json: cannot unmarshal number into field \"method\" of type string"}})",
      R"({"jsonrpc":"2.0","id":21,"result":{"content":[{"text":"unknown tool: \u003cb\u003e\u0026\u003c/b\u003e","type":"text"}],"isError":true}})",
      R"({"jsonrpc":"2.0","id":22.5e1,"result":"pong"})",
      R"({"jsonrpc":"2.0","id":23,"result":{"content":[{"text":"unknown tool: Ping","type":"text"}],"isError":true}})",
      R"({"jsonrpc":"2.0","id":24,"result":"pong"})",
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error: unexpected EOF"}})",
  };
  // Status 0 is expected even though the last request is cut off: a parse error is an answer, not
  // a failure of the process.
  Outcome o = RunRemote(Serve({"--cwd", "."}), input);
  EXPECT_EQ(o.status, 0);
  std::vector<std::string> lines;
  std::stringstream out(o.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  EXPECT_EQ(lines, want);
  // getline gives the same lines with or without a final line end, so that is checked apart.
  EXPECT_TRUE(o.out.ends_with("\n"));
  EXPECT_EQ(o.err, "");
}

TEST_F(Remote, ArgumentsAndExitStatuses) {
  const std::string usage = "usage: pelko-remote serve --cwd <path> [--listen <socket>]\n";
  const std::string flag_list =
      "Usage of serve:\n"
      "  -cwd string\n"
      "    \tworking directory for execution (default \".\")\n"
      "  -listen string\n"
      "    \tUnix socket path to listen on (default: stdio mode)\n"
      "  -tools string\n"
      "    \tpath to tool scripts (default: ~/.cache/pelko/tools)\n"
      "  -yolo\n"
      "    \tskip sandbox enforcement\n";
  // Three outcomes: status 1 with the short usage when "serve" is not the first argument, 2 with a
  // reason and the flag list for a bad flag, and 0 with the list alone when help is asked for.
  // Help ends the parsing, so the "--bogus" after it is not reported. Messages name a flag with
  // one dash even when it was typed with two.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{}, 1, usage},
      {{"serves"}, 1, usage},
      {{"--cwd", ".", "serve"}, 1, usage},
      {{"serve", "-bogus"}, 2, "flag provided but not defined: -bogus\n" + flag_list},
      {{"serve", "--cwd"}, 2, "flag needs an argument: -cwd\n" + flag_list},
      {{"serve", "-yolo=maybe"}, 2, "invalid boolean value \"maybe\" for -yolo: parse error\n" + flag_list},
      {{"serve", "-h"}, 0, flag_list},
      {{"serve", "--help", "--bogus"}, 0, flag_list},
  };
  for (const auto& c : cases) {
    Launch l = Serve();
    // Replaces the whole list, "serve" included; only the environment and working directory of
    // Serve() remain.
    l.args = c.args;
    // A valid request is waiting on the input, so the empty output below shows that serving never
    // began.
    Outcome o = RunRemote(l, R"({"id":1,"method":"ping"})");
    EXPECT_EQ(o.status, c.status) << (c.args.empty() ? "(none)" : c.args.back());
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, "");
    // Rejected before anything is prepared.
    EXPECT_EQ(ListDir(tmp()), std::vector<std::string>{});
    EXPECT_EQ(ListDir(cfg()), std::vector<std::string>{});
  }
}

TEST_F(Remote, ServeAloneWorksInTheCurrentDirectory) {
  // An empty .git folder is enough for is_git_repo to be true; in Transcript, which makes none, it
  // is false.
  ASSERT_EQ(::mkdir((work() + "/.git").c_str(), 0755), 0);
  Outcome o = RunRemote(Serve(), R"({"id":1,"method":"host_info"})");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, R"({"jsonrpc":"2.0","id":1,"result":{"arch":"amd64","is_git_repo":true,"platform":"linux"}})" "\n");
}

TEST_F(Remote, ExtractedToolsLiveExactlyAsLongAsServing) {
  RemoteProcess p(Serve());
  p.Send(R"({"id":1,"method":"ping"})");
  // The answer proves that start-up is over, so the tools folder must exist by now. The process
  // stays alive because its input is still open.
  ASSERT_EQ(p.ReadLine(), R"({"jsonrpc":"2.0","id":1,"result":"pong"})");
  std::vector<std::string> made = ListDir(tmp());
  // Stops the test here unless there is exactly one entry, since made[0] is used next.
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(made[0].starts_with("pelko-tools-")) << made[0];
  std::string dir = tmp() + "/" + made[0];
  EXPECT_EQ(ModeOf(dir), 0700u);
  EXPECT_EQ(ListDir(dir), std::vector<std::string>{".gitkeep"});
  EXPECT_EQ(ModeOf(dir + "/.gitkeep"), 0755u);
  // Wait closes the input, which ends the serving; the folder must be gone once the process has
  // exited.
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_EQ(ListDir(tmp()), std::vector<std::string>{});
}

TEST_F(Remote, AGivenToolsDirectoryIsNeverTouched) {
  std::string given = root_ + "/given";
  ASSERT_EQ(::mkdir(given.c_str(), 0755), 0);
  WriteFile(given + "/tool", "x");
  // The second value has a tilde that no shell has expanded. The program must serve all the same,
  // and the checks after the loop show that it made no such folder under the home directory and no
  // "~" in the working directory.
  for (const std::string& tools : {given, std::string("~/not-expanded")}) {
    Outcome o = RunRemote(Serve({"--tools", tools}), R"({"id":1,"method":"ping"})");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, R"({"jsonrpc":"2.0","id":1,"result":"pong"})" "\n");
    EXPECT_EQ(ListDir(tmp()), std::vector<std::string>{});
  }
  EXPECT_EQ(ListDir(given), std::vector<std::string>{"tool"});
  EXPECT_FALSE(Exists(home() + "/not-expanded"));
  EXPECT_FALSE(Exists(work() + "/~"));
}

TEST_F(Remote, ExtractionFailureEndsWithStatusOne) {
  Launch l = Serve();
  // The parent folder is missing, so the temporary folder cannot be made. The message shows the
  // name pattern with its star, not a generated name, and the ping stays unanswered.
  l.env["TMPDIR"] = root_ + "/no-such-dir";
  Outcome o = RunRemote(l, R"({"id":1,"method":"ping"})");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "extract tools: mkdirtemp " + root_ + "/no-such-dir/pelko-tools-*: No such file or directory\n");
  EXPECT_EQ(o.out, "");
}

TEST_F(Remote, SandboxProfileComesFromTheProjectOrTheBuiltInDefault) {
  const std::string golden = Golden("default.yaml");
  // Pins the length of the reference file, so that an empty or altered one fails here and not as a
  // puzzling mismatch further down.
  ASSERT_EQ(golden.size(), 843u);

  // With empty input the program starts, writes the profile and ends at once, which is all these
  // runs need.
  ASSERT_EQ(RunRemote(Serve(), "").status, 0);
  EXPECT_EQ(ReadFile(profile()), golden);

  // Copied byte for byte, whatever it holds.
  const std::string project = std::string("filesystem: [unclosed\n\0\xff\r\n", 27);
  // The explicit length keeps the zero byte inside, at which a plain literal would be cut. It is
  // 21 characters of text, the five bytes \n \0 \xff \r \n and the literal's own closing zero: 27.
  WriteFile(work() + "/.pelko-sandbox.yaml", project);
  ASSERT_EQ(RunRemote(Serve({"--cwd", work()}), "").status, 0);
  EXPECT_EQ(ReadFile(profile()), project);
  // The copy is readable by others, but the folder around it is closed to them.
  EXPECT_EQ(ModeOf(profile()), 0644u);
  EXPECT_EQ(ModeOf(cfg() + "/sandbox"), 0700u);

  // A later start in a folder without it puts the default back.
  ASSERT_EQ(RunRemote(Serve({"--cwd", home()}), "").status, 0);
  // The default must replace the project's profile left by the run before, not merely fill in a
  // missing file.
  EXPECT_EQ(ReadFile(profile()), golden);
}

TEST_F(Remote, WithoutPelkoCfgPathTheProfileGoesUnderHome) {
  Launch l = Serve();
  // The variable is removed, not emptied. cfg() still exists, and the last check shows that
  // nothing is written there.
  l.env.erase("PELKO_CFG_PATH");
  ASSERT_EQ(RunRemote(l, "").status, 0);
  EXPECT_EQ(ReadFile(home() + "/.config/pelko/sandbox/default.yaml"), Golden("default.yaml"));
  EXPECT_EQ(ListDir(cfg()), std::vector<std::string>{});
}

// "~/proj" as --cwd: the server works in $HOME/proj, but the project profile
// and ".git" are looked for in a folder literally named "~" below the
// process's working directory.
TEST_F(Remote, TildeCwdIsUsedAsWrittenForProfileAndHostInfo) {
  // This folder stays empty, without .git or a profile. A program that expanded the tilde for
  // those two lookups would report false and write the default profile.
  ASSERT_EQ(::mkdir((home() + "/proj").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((work() + "/~").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((work() + "/~/proj").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((work() + "/~/proj/.git").c_str(), 0755), 0);
  WriteFile(work() + "/~/proj/.pelko-sandbox.yaml", "literal tilde\n");
  Outcome o = RunRemote(Serve({"--cwd", "~/proj"}), R"({"id":1,"method":"host_info"})");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, R"({"jsonrpc":"2.0","id":1,"result":{"arch":"amd64","is_git_repo":true,"platform":"linux"}})" "\n");
  EXPECT_EQ(ReadFile(profile()), "literal tilde\n");
}

TEST_F(Remote, ShutdownSignalsDoNotEndStandardStreamMode) {
  RemoteProcess p(Serve());
  p.Send(R"({"id":1,"method":"ping"})");
  ASSERT_EQ(p.ReadLine(), R"({"jsonrpc":"2.0","id":1,"result":"pong"})");
  int id = 2;
  // SIGTERM comes twice, so surviving only the first one is not enough. By default either signal
  // would kill the process, and Wait would then give -1.
  for (int sig : {SIGTERM, SIGTERM, SIGINT}) {
    p.Signal(sig);
    // Gives the signal time to take effect, so that the ping tests the state after it.
    std::this_thread::sleep_for(50ms);
    p.Send(R"({"id":)" + std::to_string(id) + R"(,"method":"ping"})");
    EXPECT_EQ(p.ReadLine(), R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":"pong"})");
    ++id;
  }
  // The end of the input must still bring a normal exit that removes the tools folder.
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.RestOfOutput(), "");
  EXPECT_EQ(ListDir(tmp()), std::vector<std::string>{});
}

TEST_F(Remote, NothingIsWrittenAfterTheInputEnds) {
  RemoteProcess p(Serve());
  // Blank text after the request must not count as a cut-off one, which would be answered with a
  // parse error.
  p.Send("{\"id\":1,\"method\":\"ping\"}\n   \n\t");
  ASSERT_EQ(p.ReadLine(), R"({"jsonrpc":"2.0","id":1,"result":"pong"})");
  p.CloseInput();
  // ReadLine gives nullopt at the end of the stream as well as after 2 s, and it does not report
  // an unfinished line. The empty RestOfOutput() after Wait covers such leftovers and anything
  // written later.
  EXPECT_EQ(p.ReadLine(2s), std::nullopt);
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.RestOfOutput(), "");
}

}  // namespace
}  // namespace pelkotest
