// symlocate end to end: the tool process, its daemon, and the language
// servers behind it (the fake one, and clangd, gopls, intelephense). Each test
// has its own runtime directory, so daemons of parallel tests never meet, and
// this process adopts the daemons (child subreaper) so that it can stop and
// reap every one of them.
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/process.h"
#include "base/unix_socket.h"
#include "base/wait.h"
#include "tests/support/fs.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Without PELKO_BUILD_DIR the binaries are looked for in bin below the current directory.
std::string BuildDir() {
  const char* d = std::getenv("PELKO_BUILD_DIR");
  return d ? d : ".";
}

using test_support::ReadFile;

// Reads until end of file. A read interrupted by a signal is tried again; another error ends the
// loop and gives back what has been collected so far.
std::string ReadToEnd(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

struct RunResult {
  std::string out, err;
  // Stays -1 when the program could not be started or waited for, or when a signal ended it, so it
  // can't be mistaken for an exit code.
  int status = -1;
};

// The processes this test has adopted or started that are still around.
std::set<pid_t> Children() {
  // Found by scanning /proc for processes whose parent is this one. The state is read but not
  // tested, so a child that has exited and is not yet reaped still counts.
  std::set<pid_t> pids;
  DIR* d = opendir("/proc");
  while (dirent* e = d ? readdir(d) : nullptr) {
    // atoi gives 0 for entries such as "self" that don't start with a number, and these are
    // skipped.
    pid_t pid = atoi(e->d_name);
    if (pid <= 0) continue;
    std::string stat = ReadFile("/proc/" + std::string(e->d_name) + "/stat");
    // The command name stands in parentheses and may itself hold spaces or parentheses, so parsing
    // starts after the last one: "42 (a) b) S 7" gives state S and parent 7.
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state;
    pid_t ppid;
    rest >> state >> ppid;
    if (ppid == getpid()) pids.insert(pid);
  }
  if (d) closedir(d);
  return pids;
}

// Sets up the directories and environment, runs the tool as a child process, and reads the pid
// file, the fake server's log and /proc to see what happened behind it.
class SymlocateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An orphaned daemon then gets this process as its parent, which is what Children looks for
    // and what lets waitpid collect a process that was not forked here.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const char* d : {"run", "home", "gopath", "gocache", "ws"}) fs::create_directories(dir_ + "/" + d);
    fs::permissions(dir_ + "/run", fs::perms::owner_all);
    // The socket path is derived from this variable, so it must name the same directory as
    // SockPath below.
    Set("XDG_RUNTIME_DIR", dir_ + "/run");
    Set("HOME", dir_ + "/home");
    Set("GOPATH", dir_ + "/gopath");
    Set("GOCACHE", dir_ + "/gocache");
    Set("GOFLAGS", "-mod=mod");
    // Go may not download modules, so the modules written by the tests can't depend on anything
    // that isn't already local.
    Set("GOPROXY", "off");
    Set("PELKO_TEST_FAKE_LSP", BuildDir() + "/bin/fake-lsp");
  }

  void TearDown() override {
    // Every daemon gets SIGTERM and is waited for; it stops its servers.
    for (pid_t pid : Children()) kill(pid, SIGTERM);
    // One deadline covers all the processes together.
    auto until = std::chrono::steady_clock::now() + 30s;
    // Children counts exited processes until they are reaped, so the set can become empty only
    // because the inner loop collects them. The scan is repeated since servers orphaned by their
    // daemon may be adopted meanwhile.
    while (!Children().empty() && std::chrono::steady_clock::now() < until) {
      while (waitpid(-1, nullptr, WNOHANG) > 0) {
      }
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(Children().empty()) << "processes left behind";
    // Whatever outlived the deadline has already failed the test; it is killed so that it doesn't
    // run on into the next one.
    for (pid_t pid : Children()) kill(pid, SIGKILL);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }

  // Affects programs started by later calls of Run, not this process. A running daemon keeps the
  // environment it was started with, so tuning has to be set before the first lookup.
  void Set(const std::string& name, const std::string& value) { env_[name] = value; }

  // Merges through a map so that each name appears once and the test's values replace inherited
  // ones. Splitting at the first '=' keeps the rest of the value whole: "GOFLAGS=-mod=mod" gives
  // the value "-mod=mod".
  std::vector<std::string> Env() const {
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      auto eq = kv.find('=');
      if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (auto& [k, v] : env_) all[k] = v;
    std::vector<std::string> out;
    for (auto& [k, v] : all) out.push_back(k + "=" + v);
    return out;
  }

  // Runs a program with `input` on its standard input, in `cwd`.
  RunResult Run(const std::string& program, const std::string& input, const std::string& cwd = "") {
    base::SpawnOptions opts;
    opts.argv = {program};
    opts.dir = cwd.empty() ? dir_ : cwd;
    opts.env = Env();
    opts.stdin_mode = opts.stdout_mode = opts.stderr_mode = base::StreamMode::kPipe;
    auto child = base::Spawn(std::move(opts));
    EXPECT_TRUE(child.ok()) << child.error().text();
    RunResult r;
    if (!child.ok()) return r;
    EXPECT_TRUE(base::WriteAll(base::Context::Background(), child->stdin_pipe().get(), input));
    // Closing the pipe gives the child its end of input; a child that reads to the end would
    // otherwise wait forever.
    child->stdin_pipe().reset();
    // Both outputs are drained at once. Read one after the other, a child that filled the second
    // pipe would block while this process still waited on the first.
    std::thread err_reader([&] { r.err = ReadToEnd(child->stderr_pipe().get()); });
    // End of file comes only when every copy of the write end is closed, so a daemon that held on
    // to the tool's output would keep Run waiting here.
    r.out = ReadToEnd(child->stdout_pipe().get());
    err_reader.join();
    auto status = child->Wait(base::Context::Background());
    r.status = status.ok() && status->signal == 0 ? status->code : -1;
    return r;
  }

  RunResult Lookup(const std::string& file, int line, int character, bool real = false) {
    // Both numbers go in as strings; ErrorsAndExitStatuses shows that a bare number for the line
    // is refused.
    json input = {{"file", file}, {"line", std::to_string(line)}, {"character", std::to_string(character)}};
    return Run(BuildDir() + (real ? "/bin/symlocate" : "/bin/symlocate-testhook"), input.dump());
  }

  std::string Ws(const std::string& rel) const { return dir_ + "/ws/" + rel; }
  void Write(const std::string& rel, const std::string& text) const {
    test_support::WriteFile(Ws(rel), text);
  }
  std::string SockPath() const { return dir_ + "/run/pelko-lsp.sock"; }
  std::string PidPath() const { return SockPath() + ".pid"; }
  // atoi ignores a line end after the number and gives 0 for empty text, so tests that care about
  // the exact content compare ReadFile instead.
  pid_t DaemonPid() const { return atoi(ReadFile(PidPath()).c_str()); }

  // The fake's records for the workspace `rel` (see tests/fixtures/fake-lsp).
  std::vector<json> FakeLog(const std::string& rel) const {
    // The log holds one JSON value per line. A line that doesn't parse throws, which fails the
    // test.
    std::vector<json> out;
    std::istringstream in(ReadFile(Ws(rel + "/fake-lsp.json.log")));
    std::string line;
    while (std::getline(in, line)) out.push_back(json::parse(line));
    return out;
  }
  // The number of these records tells how many servers were started; their pid and ppid fields
  // identify the server and the daemon that runs it.
  std::vector<json> FakeStarts(const std::string& rel) const {
    std::vector<json> starts;
    for (const json& m : FakeLog(rel)) {
      if (m.value("event", "") == "start") starts.push_back(m);
    }
    return starts;
  }
  void FakeProject(const std::string& rel, const json& script) {
    // This name is the one the test hook registers with the fake adapter, and the content is the
    // fake's script.
    Write(rel + "/fake-lsp.json", script.dump());
    // TARGET is on the third line, hence the ":3:1" that lookups expect; tests move it to see
    // whether the answer follows.
    Write(rel + "/a.fake", "zero\none\nTARGET\n");
  }

  // The language server processes (by name) that the daemon `pid` runs.
  int ServersOf(pid_t daemon, const std::string& name) const {
    int n = 0;
    for (const auto& e : fs::directory_iterator("/proc")) {
      std::string stat = ReadFile(e.path().string() + "/stat");
      auto open = stat.find('('), close = stat.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      std::istringstream rest(stat.substr(close + 2));
      char state;
      pid_t ppid;
      rest >> state >> ppid;
      // Only direct children count, and exited ones not yet reaped are left out. The name is
      // compared as a prefix of the command name.
      if (ppid == daemon && state != 'Z' && stat.substr(open + 1, close - open - 1).find(name) == 0) ++n;
    }
    return n;
  }

  // Declared before dir_, which is initialised from it. TearDown runs before members are
  // destroyed, so the daemons are dealt with before the directory goes.
  test_support::TempDir tmp_{"symlocate-test."};
  const std::string dir_ = tmp_.path();
  std::map<std::string, std::string> env_;
};

TEST_F(SymlocateTest, FirstLookupStartsTheDaemonLaterOnesReuseIt) {
  FakeProject("p", json::object());
  RunResult r = Lookup(Ws("p/a.fake"), 1, 0);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Ws("p/a.fake") + ":3:1\n");
  pid_t daemon = DaemonPid();
  ASSERT_GT(daemon, 0);
  EXPECT_EQ(ReadFile(PidPath()), std::to_string(daemon));  // no line end
  EXPECT_EQ(fs::status(SockPath()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  r = Lookup(Ws("p/a.fake"), 1, 0);
  EXPECT_EQ(r.out, Ws("p/a.fake") + ":3:1\n");
  EXPECT_EQ(DaemonPid(), daemon);
  // Two lookups but a single start record: the server is reused as well as the daemon.
  EXPECT_EQ(FakeStarts("p").size(), 1u);

  // The file changes on disk: the next lookup sees the new text.
  Write("p/a.fake", "zero\none\ntwo\nthree\nTARGET\n");
  r = Lookup(Ws("p/a.fake"), 1, 0);
  EXPECT_EQ(r.out, Ws("p/a.fake") + ":5:1\n");

  // The position arrives as line - 1 and the character unchanged.
  std::vector<json> defs;
  for (const json& m : FakeLog("p")) {
    if (m.value("method", "") == "textDocument/definition") defs.push_back(m);
  }
  ASSERT_EQ(defs.size(), 3u);
  EXPECT_EQ(defs[0]["params"]["position"], json({{"line", 0}, {"character", 0}}));
  // The protocol makes initialize the first request, so with ids counted from 1 the three
  // definitions get 2, 3 and 4. An extra request in between would shift this number.
  EXPECT_EQ(defs[2]["id"], 4);
}

TEST_F(SymlocateTest, ErrorsAndExitStatuses) {
  // The script makes the fake answer a definition request with null, which the last lookup here
  // needs.
  FakeProject("p", {{"definition", nullptr}});
  RunResult r = Run(BuildDir() + "/bin/symlocate-testhook", R"({"file":"a.go","line":12})");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "error: json: cannot unmarshal number into field \"line\" of type string\n");
  EXPECT_FALSE(fs::exists(PidPath()));  // nothing was started

  r = Lookup(Ws("p/notes.txt"), 1, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "error: no adapter for file: " + Ws("p/notes.txt") + "\n");

  r = Lookup(Ws("p/a.fake"), 1, 0);
  // Finding no definition is a normal answer with status 0, unlike the two failures above.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "(no definition found)\n");
}

TEST_F(SymlocateTest, PidFileWithLineEndCountsAsNoDaemon) {
  FakeProject("p", json::object());
  // Using this process's own pid makes sure that only the line end, not a dead process, can
  // disqualify the file.
  std::ofstream(PidPath()) << getpid() << "\n";  // a live process, but the text has a line end
  RunResult r = Lookup(Ws("p/a.fake"), 1, 0);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(DaemonPid(), getpid());
  EXPECT_EQ(ReadFile(PidPath()), std::to_string(DaemonPid()));
}

TEST_F(SymlocateTest, StaleSocketFileIsReplaced) {
  FakeProject("p", json::object());
  {
    auto l = base::ListenUnix(SockPath());
    ASSERT_TRUE(l.ok());
  }  // closed: nobody listens, the file stays
  // Connecting to such a file is refused, so its mere presence must not be taken for a running
  // daemon.
  ASSERT_TRUE(fs::exists(SockPath()));
  RunResult r = Lookup(Ws("p/a.fake"), 1, 0);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Ws("p/a.fake") + ":3:1\n");
}

TEST_F(SymlocateTest, SlowDaemonTakesTheRestartPath) {
  // The answer deadline is 1.5 s here; the first daemon's server takes 4 s.
  Set("PELKO_TEST_TUNING_MS", "30000,300000,5000,5000,1500");
  // The 4000 ms delay exceeds the 1500 ms deadline and forces a second daemon. With slow_once the
  // delay isn't repeated, so the second one can answer in time.
  FakeProject("p", {{"delay_ms", 4000}, {"slow_once", true}});
  RunResult r = Lookup(Ws("p/a.fake"), 1, 0);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Ws("p/a.fake") + ":3:1\n");
  auto starts = FakeStarts("p");
  ASSERT_EQ(starts.size(), 2u);
  pid_t first = starts[0]["ppid"], second = starts[1]["ppid"];
  EXPECT_NE(first, second);
  // Signal 0 delivers nothing and only checks that the pid exists.
  EXPECT_EQ(kill(first, 0), 0);  // the first daemon was left running
  EXPECT_EQ(DaemonPid(), second);
}

TEST_F(SymlocateTest, KilledServerIsReplacedOnTheNextRequest) {
  FakeProject("p", json::object());
  ASSERT_EQ(Lookup(Ws("p/a.fake"), 1, 0).status, 0);
  pid_t server = FakeStarts("p")[0]["pid"];
  kill(server, SIGKILL);
  // Gives the daemon time to notice the death before the next request arrives.
  std::this_thread::sleep_for(200ms);
  RunResult r = Lookup(Ws("p/a.fake"), 1, 0);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Ws("p/a.fake") + ":3:1\n");
  // The log keeps the first server's record, so a replacement makes two.
  EXPECT_EQ(FakeStarts("p").size(), 2u);
}

TEST_F(SymlocateTest, SilentConnectionIsAnsweredAfterFiveSeconds) {
  FakeProject("p", json::object());
  ASSERT_EQ(Lookup(Ws("p/a.fake"), 1, 0).status, 0);
  // Connects without sending anything, so the daemon's time limit for reading a request has to end
  // the wait.
  auto conn = base::DialUnix(base::Context::Background(), SockPath(), 5s);
  ASSERT_TRUE(conn.ok());
  auto start = std::chrono::steady_clock::now();
  std::string answer;
  char buf[512];
  ssize_t n;
  while ((n = read(conn->get(), buf, sizeof buf)) > 0) answer.append(buf, static_cast<std::size_t>(n));
  // The clock here starts only after the connection is made, when the daemon's five seconds may
  // already be running; the half second of slack allows for that.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 4500ms);
  EXPECT_EQ(answer, "{\"error\":\"read request: i/o timeout\"}\n");
}

TEST_F(SymlocateTest, IdleDaemonStopsAndCleansUp) {
  // The daemon checks every 100 ms and stops after 500 ms idle, while the answer limit of 60 s
  // keeps the restart path out of this test.
  Set("PELKO_TEST_TUNING_MS", "100,500,5000,5000,60000");
  FakeProject("p", json::object());
  ASSERT_EQ(Lookup(Ws("p/a.fake"), 1, 0).status, 0);
  pid_t daemon = DaemonPid();
  // Waits until both files are gone, for at most 100 pauses of 100 ms, or about ten seconds.
  for (int i = 0; i < 100 && (fs::exists(PidPath()) || fs::exists(SockPath())); ++i) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_FALSE(fs::exists(SockPath()));
  EXPECT_FALSE(fs::exists(PidPath()));
  int status = 0;
  // Blocks until the adopted daemon has really exited, not merely removed its files.
  EXPECT_EQ(waitpid(daemon, &status, 0), daemon);
  bool shut_down = false;
  // The fake must have received the protocol's shutdown request, so ending its process alone would
  // not pass.
  for (const json& m : FakeLog("p")) shut_down |= m.value("method", "") == "shutdown";
  EXPECT_TRUE(shut_down);
}

TEST_F(SymlocateTest, CleanUpLeavesASuccessorsFiles) {
  FakeProject("p", json::object());
  ASSERT_EQ(Lookup(Ws("p/a.fake"), 1, 0).status, 0);
  pid_t daemon = DaemonPid();
  // A successor took the paths over (as a client does on its restart path).
  fs::remove(SockPath());
  { auto l = base::ListenUnix(SockPath()); }
  // The pid differs from the daemon's, so the file is no longer its own. TearDown finds processes
  // through /proc and doesn't depend on this text.
  std::ofstream(PidPath(), std::ios::trunc) << "999999";
  kill(daemon, SIGTERM);
  // The checks below mean something only after the exit, when the daemon can no longer remove
  // anything.
  EXPECT_EQ(waitpid(daemon, nullptr, 0), daemon);
  EXPECT_TRUE(fs::exists(SockPath()));
  EXPECT_EQ(ReadFile(PidPath()), "999999");
}

// Real language servers.

TEST_F(SymlocateTest, GoplsCrossFileAndOneServerPerModule) {
  Write("go1/go.mod", "module example.com/one\n\ngo 1.19\n");
  Write("go1/main.go", "package main\n\nfunc main() {\n\tHelper()\n\tlocal()\n}\n\nfunc local() {}\n");
  Write("go1/util.go", "package main\n\n// Helper helps.\nfunc Helper() {}\n");
  Write("go2/go.mod", "module example.com/two\n\ngo 1.19\n");
  Write("go2/main.go", "package main\n\nfunc main() {\n\tOther()\n}\n");
  Write("go2/other.go", "package main\n\nfunc Other() {}\n");

  // The line counts from 1 and the character from 0, so 4 and 1 point just past the tab at Helper.
  // In the answer both count from 1: "func " takes five columns and the name starts in column 6.
  RunResult r = Lookup(Ws("go1/main.go"), 4, 1, true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Ws("go1/util.go") + ":4:6\n");
  pid_t daemon = DaemonPid();
  r = Lookup(Ws("go1/main.go"), 5, 1, true);
  EXPECT_EQ(r.out, Ws("go1/main.go") + ":8:6\n");
  EXPECT_EQ(ServersOf(daemon, "gopls"), 1);

  r = Lookup(Ws("go2/main.go"), 4, 1, true);
  EXPECT_EQ(r.out, Ws("go2/other.go") + ":3:6\n");
  EXPECT_EQ(DaemonPid(), daemon);
  // The second go.mod brings a second server under the same daemon.
  EXPECT_EQ(ServersOf(daemon, "gopls"), 2);

  // An edit moves the definition down two lines; the answer follows it.
  Write("go1/main.go", "package main\n\nfunc main() {\n\tHelper()\n\tlocal()\n}\n\n\n\nfunc local() {}\n");
  r = Lookup(Ws("go1/main.go"), 5, 1, true);
  EXPECT_EQ(r.out, Ws("go1/main.go") + ":10:6\n");
}

TEST_F(SymlocateTest, ClangdCrossFileWithMakefile) {
  // Marks the project for the clangd adapter; clangd itself takes no compile flags from a
  // Makefile.
  Write("c/Makefile", "all:\n\tcc -o app main.c util.c\n");
  Write("c/util.h", "#pragma once\nint helper(int x);\n");
  Write("c/util.c", "#include \"util.h\"\nint helper(int x) { return x + 1; }\n");
  Write("c/main.c", "#include \"util.h\"\n\nint main(void) {\n  return helper(2);\n}\n");
  // Character 10 is the second letter of helper, since "  return " fills 0 to 8; any position
  // within the name will do.
  RunResult r = Lookup(Ws("c/main.c"), 4, 10, true);
  EXPECT_EQ(r.status, 0) << r.err;
  // main.c sees only the declaration included from util.h, so that is the expected answer, not the
  // body in util.c.
  EXPECT_EQ(r.out, Ws("c/util.h") + ":2:5\n");
}

TEST_F(SymlocateTest, IntelephenseCrossFile) {
  Write("php/composer.json", "{}\n");
  Write("php/lib.php", "<?php\n\nfunction greet(string $who): string\n{\n    return \"hi $who\";\n}\n");
  Write("php/index.php", "<?php\nrequire 'lib.php';\n\necho greet('x');\n");
  // The server indexes the workspace for a few seconds before it knows
  // other files; ask again until then, within a bound.
  RunResult r;
  // Forty pauses of 500 ms allow about 20 s besides the lookups themselves.
  for (int i = 0; i < 40; ++i) {
    r = Lookup(Ws("php/index.php"), 4, 6, true);
    // Empty output means that the lookup failed, and it is retried like a missing definition.
    if (r.out != "(no definition found)\n" && !r.out.empty()) break;
    std::this_thread::sleep_for(500ms);
  }
  EXPECT_EQ(r.status, 0) << r.err;
  // Column 1 is where the whole function declaration starts; the name itself would be column 10.
  EXPECT_EQ(r.out, Ws("php/lib.php") + ":3:1\n");
}

}  // namespace
