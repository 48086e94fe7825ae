/*
 * Runs real programs through Command and Spawn and compares their output, exit status and error
 * text with literal expectations. Bash() builds the options for a script and RunToEnd() carries
 * them through Start and Wait, folding a failed start or a failed run into one string. Tests that
 * cancel, change hooks or read the exit status hold the command themselves and pass a Capture,
 * which must outlive it. The checks lean on Linux's /proc, bash and common tools, and several
 * depend on sleep times chosen far enough apart to tell outcomes from one another.
 */
#include "base/command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <mutex>
#include <thread>

namespace base {
namespace {

using namespace std::chrono_literals;

// Collects everything written, thread-safe so tests may peek while it runs.
class Capture : public Writer {
 public:
  Status Write(std::string_view data) override {
    std::lock_guard lock(mu_);
    text_.append(data);
    ++writes_;
    return Ok();
  }
  // Returns a copy made under the lock, so the caller keeps no reference into a string that a
  // concurrent Write may reallocate.
  std::string text() const {
    std::lock_guard lock(mu_);
    return text_;
  }

 private:
  mutable std::mutex mu_;  // guards text_ and writes_
  std::string text_;
  int writes_ = 0;
};

extern "C" char** environ;
// CommandOptions::env is the child's complete environment, so a script that relies on inherited
// variables needs this copy. The array ends at a null pointer.
std::vector<std::string> OwnEnv() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  return env;
}

CommandOptions Bash(std::string script, Writer* out) {
  CommandOptions o;
  o.argv = {"bash", "-c", std::move(script)};
  o.env = OwnEnv();
  o.output = out;
  return o;
}

struct RunResult {
  std::string status;  // "" for success, else the error text
  std::string output;
};

// Replaces opts.output with its own Capture, which is why callers pass nullptr to Bash(). The
// capture is declared before the command and so outlives it. The "start: " prefix tells a refused
// start from a failed run.
RunResult RunToEnd(CommandOptions opts, const Context& ctx = Context::Background()) {
  Capture cap;
  opts.output = &cap;
  auto cmd = Command::Start(ctx, std::move(opts));
  if (!cmd) return {"start: " + cmd.error().text(), ""};
  auto st = (*cmd)->Wait();
  return {st ? "" : st.error().text(), cap.text()};
}

// A zombie counts as gone, since an orphaned job may wait a while for its new parent to reap it.
// The state letter is sought after the last ')' because the program name in parentheses may itself
// hold spaces or parentheses: in "123 (sleep) Z 1" the ')' is at index 10 and the state at 12.
bool ProcessGone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  auto close = line.rfind(')');
  return close != std::string::npos && line.substr(close + 2, 1) == "Z";
}

TEST(Command, ReportsHowTheProcessEnded) {
  struct Case {
    const char* script;
    const char* status;
    const char* output;
  };
  const Case cases[] = {
      {"echo out; echo err >&2", "", "out\nerr\n"},
      {"echo hi; exit 3", "exit status 3", "hi\n"},
      {"kill -KILL $$", "signal: killed", ""},
      {"kill -TERM $$", "signal: terminated", ""},
  };
  for (const auto& c : cases) {
    auto r = RunToEnd(Bash(c.script, nullptr));
    EXPECT_EQ(r.status, c.status) << c.script;
    EXPECT_EQ(r.output, c.output) << c.script;
  }
}

// Death by signal goes with code -1 here. Signal 40 is a real-time signal without a name of its
// own, so its text falls back to the number.
TEST(ExitStatus, Texts) {
  EXPECT_EQ((ExitStatus{0, 0, false}).Text(), "exit status 0");
  EXPECT_EQ((ExitStatus{255, 0, false}).Text(), "exit status 255");
  EXPECT_EQ((ExitStatus{-1, SIGABRT, true}).Text(), "signal: aborted (core dumped)");
  EXPECT_EQ((ExitStatus{-1, 40, false}).Text(), "signal: signal 40");
}

// With 3 MiB going through cat, both pipes fill up. Wait() must therefore read output while it
// still feeds input; writing the whole input first would deadlock.
TEST(Command, FeedsStandardInput) {
  std::string big(3 * 1024 * 1024, 'x');  // far beyond a pipe's capacity
  struct Case {
    const char* script;
    std::string stdin_text;
    std::string output;
  };
  const Case cases[] = {
      {"cat", "line one\nline two", "line one\nline two"},
      {"cat", big, big},
      {"cat; echo end", "", "end\n"},          // empty text: the null device
      {"head -c 3", big, "xxx"},               // stops reading early: no error
      {"exec 0<&-; echo closed", big, "closed\n"},
  };
  for (const auto& c : cases) {
    auto opts = Bash(c.script, nullptr);
    opts.stdin_text = c.stdin_text;
    auto r = RunToEnd(std::move(opts));
    EXPECT_EQ(r.status, "") << c.script;
    // Sizes are compared first and the texts inside EXPECT_TRUE, so a mismatch does not print
    // megabytes.
    EXPECT_EQ(r.output.size(), c.output.size()) << c.script;
    EXPECT_TRUE(r.output == c.output) << c.script;
  }
}

TEST(Command, UsesDirectoryAndCompleteEnvironment) {
  CommandOptions opts;
  opts.argv = {"/usr/bin/env"};
  opts.env = {"A=1", "B=two"};
  auto r = RunToEnd(std::move(opts));
  EXPECT_EQ(r.output, "A=1\nB=two\n");

  auto pwd = Bash("pwd", nullptr);
  pwd.dir = "/usr/lib";
  EXPECT_EQ(RunToEnd(std::move(pwd)).output, "/usr/lib\n");
}

// All three cases must fail in Start, before a Wait; a cause that surfaced as an exit status would
// lack the "start: " prefix.
TEST(Command, StartFailuresNameTheCause) {
  auto missing = Bash("true", nullptr);
  missing.argv[0] = "no-such-program-here";
  EXPECT_EQ(RunToEnd(std::move(missing)).status,
            "start: exec: \"no-such-program-here\": executable file not found in $PATH");

  auto nodir = Bash("true", nullptr);
  nodir.dir = "/no/such/dir";
  EXPECT_EQ(RunToEnd(std::move(nodir)).status, "start: chdir /no/such/dir: No such file or directory");

  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  EXPECT_EQ(RunToEnd(Bash("true", nullptr), ctx).status, "start: context canceled");
}

TEST(Command, ChildStartsWithCleanSlate) {
  // This thread blocks SIGTERM and ignores SIGPIPE, as the server does.
  sigset_t term, old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  // Blocked signals and ignored dispositions survive fork and exec, so the child shows them unless
  // the spawn resets them.
  pthread_sigmask(SIG_BLOCK, &term, &old);
  auto old_pipe = ::signal(SIGPIPE, SIG_IGN);
  int leaky = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC

  CommandOptions sig;
  // sed reads its own status file and prints the two masks, blocked first, then ignored. It is run
  // directly, so no shell can alter the signals in between.
  sig.argv = {"sed", "-n", "s/^Sig\\(Blk\\|Ign\\):\\t//p", "/proc/self/status"};
  auto masks = RunToEnd(std::move(sig));
  // ls, not a pipeline, looks at bash: a pipe would show up for a moment.
  char listing[] = "/tmp/command-test-XXXXXX";
  ::close(::mkstemp(listing));
  auto fds = RunToEnd(Bash(std::string("ls /proc/$$/fd > ") + listing + "; echo $(cat " + listing + ")",
                           nullptr));
  ::unlink(listing);
  auto ids = RunToEnd(Bash("ps -o pid=,pgid=,sid= -p $$ | awk '{print ($1==$2), ($1==$3)}'", nullptr));

  ::close(leaky);
  ::signal(SIGPIPE, old_pipe);
  // The thread's state is restored before the first ASSERT, which returns from the test on failure
  // and would leave SIGTERM blocked for later tests.
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // glibc's posix_spawn leaves its two internal signals (32, 33) ignored;
  // every glibc program re-arms them at start. All others must be default.
  ASSERT_EQ(masks.output.size(), 34u) << masks.output;
  // Each mask is 16 hex digits and a newline, 34 characters for two; the second one therefore
  // starts at offset 17.
  EXPECT_EQ(std::stoull(masks.output.substr(0, 16), nullptr, 16), 0u);
  // Signal n is bit n-1, so signals 32 and 33 are bits 31 and 32, together 0x180000000.
  EXPECT_EQ(std::stoull(masks.output.substr(17, 16), nullptr, 16) & ~0x180000000ull, 0u);
  // The unquoted $(cat ...) in the script joins the lines of the listing with spaces.
  EXPECT_EQ(fds.output, "0 1 2\n");
  EXPECT_EQ(ids.output, "1 0\n");  // leads its own group, stays in our session
}

TEST(Command, NewSessionMakesTheChildSessionLeader) {
  auto opts = Bash("ps -o pid=,sid= -p $$ | awk '{print ($1==$2)}'", nullptr);
  opts.group = ProcessGroup::kNewSession;
  EXPECT_EQ(RunToEnd(std::move(opts)).output, "1\n");
}

TEST(Command, CancelKillsTheWholeGroup) {
  Capture cap;
  auto [ctx, cancel] = WithCancel(Context::Background());
  auto cmd = Command::Start(ctx, Bash("sleep 60 & echo $!; wait", &cap));
  ASSERT_TRUE(cmd);
  // Cancels only after the job's pid has been printed, so the background sleep surely exists when
  // the group is killed.
  std::thread canceller([&, c = cancel] {
    while (cap.text().empty()) std::this_thread::sleep_for(5ms);
    c();
  });
  auto st = (*cmd)->Wait();
  canceller.join();
  EXPECT_EQ(st.error().text(), "signal: killed");
  pid_t job = std::stoi(cap.text());
  // Wait() reports on bash alone; the job's death is seen separately, so it gets up to 100 x 10 ms
  // to show.
  for (int i = 0; i < 100 && !ProcessGone(job); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(ProcessGone(job));
}

// The sleep keeps bash running while the context is cancelled. Wait() must then succeed although
// the context is done, because the removed hook was what tied the two together.
TEST(Command, RemovedCancelHookLetsTheCommandFinish) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  Capture cap;
  auto cmd = Command::Start(ctx, Bash("sleep 0.2; echo done", &cap));
  ASSERT_TRUE(cmd);
  (*cmd)->RemoveCancelHook();
  cancel();
  EXPECT_TRUE((*cmd)->Wait());
  EXPECT_EQ(cap.text(), "done\n");
}

TEST(Command, GracePeriodBoundsTheWaitForHeldOutput) {
  // The background job keeps the pipe open after bash has exited.
  auto opts = Bash("sleep 3 & echo $!", nullptr);
  opts.grace = 200ms;
  Capture cap;
  opts.output = &cap;
  auto cmd = Command::Start(Context::Background(), std::move(opts));
  ASSERT_TRUE(cmd);
  auto started = Clock::now();
  auto st = (*cmd)->Wait();
  // The bound lies between the 200 ms grace period and the 3 s for which the job holds the pipe,
  // so a run that ignored the grace period would fail here.
  EXPECT_LT(Clock::now() - started, 2s);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "output still open after the process ended (grace period expired)");
  // The exit status stays readable, and is 0, even though Wait() itself returned an error.
  EXPECT_EQ((*cmd)->exit_status().code, 0);
  ::kill(std::stoi(cap.text()), SIGKILL);
}

// Bash exits at once while the subshell holds the pipe for another 0.3 s; with the default grace
// of zero, "late" must still arrive.
TEST(Command, ZeroGraceWaitsForTheWholeOutput) {
  auto r = RunToEnd(Bash("(sleep 0.3; echo late) & echo early", nullptr));
  EXPECT_EQ(r.status, "");
  EXPECT_EQ(r.output, "early\nlate\n");
}

TEST(Spawn, PipesToAndFromALongLivedChild) {
  SpawnOptions opts;
  opts.argv = {"cat"};
  opts.stdin_mode = StreamMode::kPipe;
  opts.stdout_mode = StreamMode::kPipe;
  auto child = Spawn(opts);
  ASSERT_TRUE(child);
  std::string_view msg = "hello\n";
  ASSERT_EQ(::write(child->stdin_pipe().get(), msg.data(), msg.size()), 6);
  char buf[16];
  ASSERT_EQ(::read(child->stdout_pipe().get(), buf, sizeof buf), 6);
  EXPECT_EQ(std::string_view(buf, 6), msg);
  // Closing our write end gives cat its end of input. Without this cat would not exit and the
  // Wait() below would block.
  child->stdin_pipe().reset();
  auto status = child->Wait(Context::Background());
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->success());
  EXPECT_FALSE(child->SignalGroup(0));  // reaped: the group id is no longer ours
}

// The inner scope destroys the child before its pid is probed. Signal 0 still succeeds on a
// zombie, so the destructor must have reaped the process as well as killed it.
TEST(Spawn, DestroyingAChildKillsAndReapsIt) {
  pid_t pid;
  {
    SpawnOptions opts;
    opts.argv = {"sleep", "60"};
    auto child = Spawn(opts);
    ASSERT_TRUE(child);
    pid = child->pid();
  }
  EXPECT_EQ(::kill(pid, 0), -1);  // reaped, so not even a zombie is left
}

// After Release() no handle is left to wait on. The loop allows up to 200 x 5 ms, and since signal
// 0 also reaches a zombie, it ends early only once the process has been reaped.
TEST(Spawn, ReleasedDaemonIsReapedInTheBackground) {
  SpawnOptions opts;
  opts.argv = {"true"};
  opts.group = ProcessGroup::kNewSession;
  auto child = Spawn(opts);
  ASSERT_TRUE(child);
  pid_t pid = child->pid();
  child->Release();
  for (int i = 0; i < 200 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(::kill(pid, 0), -1);
}

}  // namespace
}  // namespace base
