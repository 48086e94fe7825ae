/*
 * Runs real bash commands through runPrepared and checks each way a call can end: success,
 * failure, time-out, cancellation and detach. Every test has its own DetachedTable, which the
 * detach tests also use to follow the command after the call has returned. What happens outside
 * the calling thread is awaited by polling in short sleeps with an upper bound, so a failure shows
 * as a failed check and not as a hang. The label cutting is tested without starting a process.
 */
#include "toolsrv/shell_run.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "toolsrv/command_env.h"

namespace toolsrv {
namespace {

using namespace std::chrono_literals;

PreparedCommand Bash(std::string code, int timeout = 0) {
  PreparedCommand p;
  // Copies `code`, which is moved into the label text two lines further down.
  p.argv = {"bash", "-c", code};
  p.env = ProcessEnviron();
  p.code = std::move(code);
  p.timeout = timeout;
  return p;
}

std::string ErrText(const ExecResult& r) { return r.error ? r.error->text() : ""; }

// A zombie counts as gone: it has ended and only waits for its parent to collect it. A stat file
// that cannot be read means the process no longer exists.
bool ProcessGone(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The state letter follows the command name in parentheses. That name may itself contain ")", so
  // the search starts from the end; adding 2 skips the parenthesis and the space.
  return line.substr(line.rfind(')') + 2, 1) == "Z";
}

TEST(runPrepared, Outcomes) {
  const std::string mib10 = std::to_string(10 * 1024 * 1024);
  const std::string note = "\n[output truncated at 10MB]";
  struct Case {
    std::string code;
    std::string stdin_text;
    std::string want_output;
    std::string want_error;
  };
  // The two `head` cases lie on either side of the output limit: 10 MiB (10485760 bytes) comes
  // back whole and without a note, while 11 MiB (11534336 bytes) is cut to 10 MiB and gets the
  // note.
  const Case cases[] = {
      {"echo out; echo err >&2", "", "out\nerr\n", ""},
      {"echo hi; exit 3", "", "hi\n", "execution failed: exit status 3\nOutput: hi\n"},
      {"kill -9 $$", "", "", "execution failed: signal: killed\nOutput: "},
      {"cat", "exact\nbytes\0 here", "exact\nbytes\0 here", ""},
      {"cat", "", "", ""},
      {"head -c " + mib10 + " /dev/zero", "", std::string(10 * 1024 * 1024, '\0'), ""},
      {"head -c 11534336 /dev/zero", "", std::string(10 * 1024 * 1024, '\0') + note, ""},
  };
  for (const auto& c : cases) {
    auto p = Bash(c.code);
    p.stdin_text = c.stdin_text;
    DetachedTable table;
    auto r = runPrepared(base::Context::Background(), std::move(p), nullptr, table, {});
    EXPECT_EQ(ErrText(r), c.want_error) << c.code;
    // The sizes are compared by themselves and the contents through EXPECT_TRUE, so a mismatch
    // does not print megabytes of output.
    EXPECT_EQ(r.output.size(), c.want_output.size()) << c.code;
    EXPECT_TRUE(r.output == c.want_output) << c.code;
  }
}

TEST(runPrepared, FailureMessageQuotesAnExcerpt) {
  DetachedTable table;
  auto r = runPrepared(base::Context::Background(), Bash("head -c 9000 /dev/zero | tr '\\0' x; exit 1"),
                       nullptr, table, {});
  // The result keeps all 9000 bytes; only the copy in the message is cut, to 8192, which leaves
  // 808 to report.
  EXPECT_EQ(r.output, std::string(9000, 'x'));
  EXPECT_EQ(ErrText(r), "execution failed: exit status 1\nOutput: " + std::string(8192, 'x') +
                            "\n[...truncated 808 bytes in error]");
}

TEST(runPrepared, StreamsExactlyTheCapturedBytes) {
  std::string streamed;
  DetachedTable table;
  auto r = runPrepared(base::Context::Background(), Bash("seq 1 20000"),
                       [&](std::string_view p) { streamed.append(p); }, table, {});
  EXPECT_FALSE(r.error);
  EXPECT_EQ(streamed, r.output);
  // 9 numbers of 2 bytes with their line break, 90 of 3, 900 of 4, 9000 of 5 and 10001 of 6 make
  // 108894. That is more than one 64 KiB read, so the stream gets it in several pieces.
  EXPECT_EQ(streamed.size(), 108894u);
}

TEST(runPrepared, TimeOutKillsTheWholeGroup) {
  DetachedTable table;
  auto started = base::Clock::now();
  // The background sleep is a child of bash and prints its process id through `$!`. Killing bash
  // alone would leave it running, so its end shows that the signal reached the group.
  auto r = runPrepared(base::Context::Background(), Bash("sleep 60 & echo $!; sleep 5", 1), nullptr,
                       table, {});
  // Well below both sleeps, so the call cannot have waited for either of them.
  EXPECT_LT(base::Clock::now() - started, 3s);
  EXPECT_EQ(ErrText(r), "execution timeout after 1 seconds");
  // Works only because a time-out returns the output captured so far.
  int job = std::stoi(r.output);
  for (int i = 0; i < 100 && !ProcessGone(job); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(ProcessGone(job));
  EXPECT_EQ(effectiveTimeout(-1), 30);
  EXPECT_EQ(effectiveTimeout(0), 0);
}

TEST(runPrepared, ShutdownInterruptsRunningAndRefusesNewCommands) {
  auto [root, cancel] = base::WithCancel(base::Context::Background());
  DetachedTable table;
  std::thread stopper([&, c = cancel] {
    // Leaves bash time to print its line before the cancellation, as the test expects that line in
    // the output.
    std::this_thread::sleep_for(300ms);
    c();
  });
  auto running = runPrepared(root, Bash("echo so far; sleep 30"), nullptr, table, {});
  stopper.join();
  EXPECT_EQ(ErrText(running), "execution interrupted");
  EXPECT_EQ(running.output, "so far\n");

  // The root context is already cancelled, so the start itself fails and the command never prints.
  auto fresh = runPrepared(root, Bash("echo never"), nullptr, table, {});
  EXPECT_EQ(ErrText(fresh), "execution failed: context canceled");
  EXPECT_EQ(fresh.output, "");
}

TEST(runPrepared, DetachHandsTheRunningCommandOver) {
  DetachedTable table;
  std::mutex mu;  // guards seen
  std::string seen;
  int detached_pid = 0, exited_pid = 0, exited_code = 99;
  DetachHooks hooks{[&](int pid, const std::string&) { detached_pid = pid; },
                    [&](int pid, int code) {
                      std::lock_guard lock(mu);
                      exited_pid = pid;
                      exited_code = code;
                    }};
  // Waits for the first streamed bytes before it asks for the detach, so "1" belongs to the call's
  // own output and the later lines to the ring.
  std::thread detacher([&] {
    for (;;) {
      {
        std::lock_guard lock(mu);
        if (!seen.empty()) break;
      }
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(table.Detach());
    EXPECT_FALSE(table.Detach());  // one request is pending already, or the slot is gone
  });
  auto r = runPrepared(base::Context::Background(), Bash("echo 1; sleep 0.5; echo 2; sleep 0.5; echo 3", 1),
                       [&](std::string_view p) {
                         std::lock_guard lock(mu);
                         seen.append(p);
                       },
                       table, hooks);
  detacher.join();
  ASSERT_FALSE(r.error);
  auto list = table.ListDetachedRaw();
  ASSERT_EQ(list.size(), 1u);
  const int pid = list[0].PID;
  // The first line break belongs to `echo 1`, the second one opens the note.
  EXPECT_EQ(r.output, "1\n\n[detached: pid " + std::to_string(pid) + "]");
  EXPECT_EQ(detached_pid, pid);
  EXPECT_EQ(list[0].Command, "bash -c echo 1; sleep 0.5; echo 2; sleep 0.5; echo 3");
  // About a second of sleeping is still ahead of the command here.
  EXPECT_FALSE(list[0].Exited);
  EXPECT_FALSE(table.Detach());  // the call has returned: the slot is empty
  EXPECT_FALSE(table.DismissDetached(pid));  // still running

  // It outlives the 1-second time-out that no longer applies.
  for (int i = 0; i < 400 && !table.ListDetachedRaw()[0].Exited; ++i) std::this_thread::sleep_for(10ms);
  // The ring holds only what was printed after the hand-over, hence "2" and "3" without the "1".
  list = table.ListDetachedRaw();
  EXPECT_TRUE(list[0].Exited);
  EXPECT_EQ(list[0].ExitCode, 0);
  EXPECT_EQ(*table.GetDetachedOutput(pid), "2\n3\n");
  EXPECT_EQ(seen, "1\n");  // nothing streamed after the hand-over
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(exited_pid, pid);
    EXPECT_EQ(exited_code, 0);
  }
  EXPECT_TRUE(table.DismissDetached(pid));
  EXPECT_FALSE(table.DismissDetached(pid));
  EXPECT_EQ(table.GetDetachedOutput(pid).error().text(),
            "no detached process with pid " + std::to_string(pid));
}

TEST(runPrepared, DetachAtOnceAndSignalTheRecord) {
  DetachedTable table;
  auto p = Bash("trap '' HUP; sleep 30");
  // The signal is up before the first poll, so the returned output is the note alone.
  p.detach = true;
  auto r = runPrepared(base::Context::Background(), std::move(p), nullptr, table, {});
  ASSERT_FALSE(r.error);
  auto list = table.ListDetachedRaw();
  ASSERT_EQ(list.size(), 1u);
  const int pid = list[0].PID;
  EXPECT_EQ(r.output, "\n[detached: pid " + std::to_string(pid) + "]");

  // Signal 0 delivers nothing and only asks whether the process can be signalled.
  EXPECT_TRUE(table.SignalDetached(pid, 0));
  EXPECT_EQ(table.SignalDetached(pid + 100000, 15).error().text(),
            "no detached process with pid " + std::to_string(pid + 100000));
  ASSERT_TRUE(table.SignalDetached(pid, 15));
  for (int i = 0; i < 300 && !table.ListDetachedRaw()[0].Exited; ++i) std::this_thread::sleep_for(10ms);
  list = table.ListDetachedRaw();
  EXPECT_TRUE(list[0].Exited);
  // Killed by SIGTERM, so there is no exit status to pass on and ExitCodeOf gives -1.
  EXPECT_EQ(list[0].ExitCode, -1);
  EXPECT_EQ(table.SignalDetached(pid, 15).error().text(),
            "process " + std::to_string(pid) + " already exited");
}

TEST(commandLabel, CutsLongCommands) {
  EXPECT_EQ(commandLabel("ls"), "bash -c ls");
  // The prefix "bash -c " takes 8 bytes, so 72 more reach the limit of 80 without a cut.
  EXPECT_EQ(commandLabel(std::string(72, 'a')), "bash -c " + std::string(72, 'a'));  // exactly 80
  auto label = commandLabel(std::string(200, 'a'));
  EXPECT_EQ(label.size(), 80u);
  // 208 bytes are cut to 77, which is the prefix and 69 letters, and the three dots bring it back
  // to 80.
  EXPECT_EQ(label, "bash -c " + std::string(69, 'a') + "...");
}

}  // namespace
}  // namespace toolsrv
