// Runs the built landrun against the real kernel: commands under the rules
// pelko-remote passes for its built-in default profile, each with the outcome
// a user relies on. The test directories are private temporary directories,
// and HOME points at one of them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sandbox/config.h"
#include "sandbox/landrun.h"
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fs.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// Wraps commands in landrun command lines, spawns them with a fixed environment and working
// directory, and checks the exit status and output. SetUp builds fresh directories and an
// environment for each test. Wrap turns the loaded profile plus a command into landrun's words,
// Spawn runs them and gathers a RunResult, and Bash joins the two for shell scripts. Tests of
// landrun's own flags skip Wrap and hand Spawn a literal argument list. The binary is looked up
// under PELKO_BUILD_DIR, and tests are skipped where the kernel lacks the Landlock support they
// need.
std::string LandrunPath() {
  const char* build = ::getenv("PELKO_BUILD_DIR");
  return std::string(build != nullptr ? build : ".") + "/bin/landrun";
}

// Called with a null attribute, size 0 and the version flag, the system call creates no ruleset
// and returns the highest Landlock ABI the kernel supports. A kernel without Landlock makes it
// fail with -1, which becomes 0 here, so callers can compare with a plain "less than".
int KernelLandlockAbi() {
  long v = ::syscall(444 /* landlock_create_ruleset */, nullptr, 0, 1U /* VERSION */);
  return v < 0 ? 0 : static_cast<int>(v);
}

// Keeps the raw wait status, because a test may need to tell a signal death from an exit. code()
// gives -1 for anything but a normal exit, and the initial status of -1 also counts as not exited,
// so a run that never started cannot match an expected code of 0 or more.
struct RunResult {
  pid_t pid = -1;
  int status = -1;  // as from waitpid
  std::string out, err;

  bool exited() const { return WIFEXITED(status); }
  int code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

// Spawns argv with exactly `env`, in `cwd`, and collects both output streams.
RunResult Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const std::string& cwd) {
  RunResult r;
  int out[2], err[2];
  // Close-on-exec keeps the original pipe ends out of the command. The adddup2 actions below make
  // copies at 1 and 2 that stay open across exec, so the child holds each write end just once, as
  // its standard output or error.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // posix_spawn takes args[0] as a path and does not search PATH. It reports failure through its
  // return value, not through errno.
  int rc = ::posix_spawn(&r.pid, args[0], &fa, nullptr, args.data(), envp.data());
  // The child now has its own copies, so the parent closes its write ends. If it kept them, the
  // reads below would never see end of file, even after the command had ended.
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    r.err = "spawn failed";
    return r;
  }
  // Read both streams to their end, with a generous limit so a hang fails the
  // test instead of the suite.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open_fds = 2;
  while (open_fds > 0 && std::chrono::steady_clock::now() < deadline) {
    // Waking at least once a second lets the loop check the deadline again when the command prints
    // nothing.
    if (::poll(fds, 2, 1000) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // A stream that has ended has fd -1, which poll ignores. Testing for any event rather than
      // just POLLIN also catches a bare hang-up, where the read returns 0 and the stream is
      // closed.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (pollfd& p : fds) {
    if (p.fd >= 0) ::close(p.fd);
  }
  // Streams still open here mean the deadline passed or poll failed. The kill lets waitpid return,
  // and the test then sees a signal death, with code() at -1.
  if (open_fds > 0) ::kill(r.pid, SIGKILL);
  ::waitpid(r.pid, &r.status, 0);
  return r;
}

// How a case changes the default profile's network section.
struct Profile {
  // With true, Wrap leaves the network section as the profile file has it, and connect_tcp is
  // ignored.
  bool unrestricted_network = true;
  std::vector<std::string> connect_tcp;
};

class LandrunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::access(LandrunPath().c_str(), X_OK), 0)
        << LandrunPath() << " (set PELKO_BUILD_DIR)";
    // A skip inside SetUp also keeps the test body from running, so no test goes on to expect
    // refusals that nothing would enforce.
    if (KernelLandlockAbi() < 1) {
      GTEST_SKIP() << "the running kernel has no Landlock; nothing to enforce";
    }
    // The private root must not lie under a folder the profile opens (/tmp).
    std::string parent =
        ::getenv("PELKO_BUILD_DIR") != nullptr ? ::getenv("PELKO_BUILD_DIR") : "/var/tmp";
    // weakly_canonical resolves symbolic links first, so a build directory that merely links into
    // /tmp is caught too.
    if (fs::weakly_canonical(parent).string().starts_with("/tmp")) parent = "/var/tmp";
    root_ = temp_dirs_.emplace_back("landrun-it-", parent).path();
    tmp_ = temp_dirs_.emplace_back("landrun-it-", "/tmp").path();
    // The secret folder really exists and holds a readable file. A refusal in the tests therefore
    // comes from the rules and not from a missing path.
    for (const char* d : {"home", "home/.cache", "cwd", "tmpdir", "tools", "secret"}) {
      fs::create_directories(root_ + "/" + d);
    }
    home_ = root_ + "/home";
    cwd_ = root_ + "/cwd";
    test_support::WriteFile(home_ + "/.gitconfig", "[user]\n");
    test_support::WriteFile(root_ + "/secret/file.txt", "secret\n");
    // A read-only folder of the profile that we can put a program in: /dev/shm.
    if (::access("/dev/shm", W_OK) == 0) {
      shm_ = temp_dirs_.emplace_back("landrun-it-", "/dev/shm").path();
      fs::copy_file("/usr/bin/true", shm_ + "/true");
    }
    // This list serves twice: it is the whole environment of the spawned landrun, and Wrap answers
    // variable lookups from it. SECRET_TOKEN is there to show that a variable the profile does not
    // name is dropped.
    env_ = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + home_, "TMPDIR=" + root_ + "/tmpdir",
            "PELKO_TOOLS_PATH=" + root_ + "/tools", "SECRET_TOKEN=hunter2"};
  }

  // The words pelko-remote's wrapper builds for the built-in default profile
  // (with "--log-level error" added), the built landrun in place of "landrun".
  std::vector<std::string> Wrap(const Profile& profile,
                                const std::vector<std::string>& command) const {
    const std::string text = test_support::ReadFile(PELKO_DEFAULT_PROFILE);
    base::Result<sandbox::Config> cfg = sandbox::LoadSandbox(text);
    // ASSERT macros work only in functions returning void, so a failed load is recorded with
    // EXPECT and followed by an early return.
    EXPECT_TRUE(cfg.ok() && !text.empty()) << PELKO_DEFAULT_PROFILE;
    if (!cfg.ok()) return {};
    // At this level landrun stays quiet on success, which lets the table test insist that standard
    // error holds no line of its own.
    cfg->General.LogLevel = "error";
    if (!profile.unrestricted_network) {
      cfg->Network.Unrestricted = false;
      cfg->Network.Enabled = true;
      cfg->Network.ConnectTCP = profile.connect_tcp;
    }
    // Looks names up in env_ rather than in the test process, so the rules name the same private
    // HOME and TMPDIR the command will see. Including "=" in the match keeps HOME from matching a
    // longer name; for "HOME" the value starts at offset 5. An unset name gives an empty string.
    auto getenv = [this](const std::string& name) {
      for (const std::string& e : env_) {
        if (e.starts_with(name + "=")) return e.substr(name.size() + 1);
      }
      return std::string();
    };
    std::vector<std::string> words =
        sandbox::landrunWords(*cfg, command, cwd_, getenv, sandbox::pathExists);
    words[0] = LandrunPath();
    return words;
  }

  // Each call builds the command line again and starts a new landrun, but all calls in one test
  // share cwd_ and the other directories, so files left by one script are visible to the next.
  RunResult Bash(const std::string& script, const Profile& profile = {}) const {
    return Spawn(Wrap(profile, {"bash", "-c", script}), env_, cwd_);
  }

  // A list constructs each TempDir in place and never moves it when another is added, so TempDir
  // need not be movable.
  std::list<test_support::TempDir> temp_dirs_;  // root_, tmp_ and shm_, removed with the test
  std::string root_, tmp_, shm_, home_, cwd_;
  std::vector<std::string> env_;
};

// The cases run in order in the same working directory, so the names they create there must not
// clash: the rename cases use a, b, c and d, and the hard-link case uses e and h.
TEST_F(LandrunTest, DefaultProfileTable) {
  struct Case {
    std::string name;
    std::string script;
    // The failure codes are those of the tools themselves. ls ends with 2 when it cannot open a
    // folder named on its command line, while cat, touch and a failed bash redirection give 1.
    int code;
    // An empty string here or in err matches any output, so such a case checks nothing about that
    // stream's text.
    std::string out;  // a part of standard output
    std::string err;  // a part of standard error
  } cases[] = {
      {"lists /usr", "ls /usr", 0, "bin", ""},
      {"writes in the working directory", "echo data > f && cat f && rm f", 0, "data", ""},
      {"writes in /tmp", "echo data > " + tmp_ + "/f && cat " + tmp_ + "/f", 0, "data", ""},
      {"writes in TMPDIR", "echo data > \"$TMPDIR/f\" && cat \"$TMPDIR/f\"", 0, "data", ""},
      {"creates in a listed home folder", "touch \"$HOME/.cache/new\" && echo made", 0, "made", ""},
      {"cannot create in the home directory", "touch \"$HOME/new\"", 1, "", "Permission denied"},
      {"reads a read-only file in home", "cat \"$HOME/.gitconfig\"", 0, "[user]", ""},
      {"cannot write a read-only file", "echo x >> \"$HOME/.gitconfig\"", 1, "",
       "Permission denied"},
      {"cannot read an unlisted folder", "cat " + root_ + "/secret/file.txt", 1, "",
       "Permission denied"},
      {"cannot list an unlisted folder", "ls " + root_ + "/secret", 2, "", "Permission denied"},
      // mv copies when rename(2) fails with EXDEV; the same inode after the
      // move shows the kernel allowed the rename itself (REFER).
      {"renames a file across directories in one tree",
       "mkdir a b && echo moved > a/f && i=$(stat -c %i a/f) && mv a/f b/f && "
       "test \"$(stat -c %i b/f)\" = \"$i\" && cat b/f",
       0, "moved", ""},
      {"renames a directory across directories",
       "mkdir -p c/sub d && i=$(stat -c %i c/sub) && mv c/sub d/ && "
       "test \"$(stat -c %i d/sub)\" = \"$i\" && ls d",
       0, "sub", ""},
      {"moves a file from the working directory to /tmp",
       "echo across > g && mv g " + tmp_ + "/g && cat " + tmp_ + "/g", 0, "across", ""},
      {"hard-links across directories", "mkdir e h && echo l > e/f && ln e/f h/f && cat h/f", 0,
       "l", ""},
      {"writes /dev/null", "echo x > /dev/null && echo ok", 0, "ok", ""},
      {"reads /dev/zero", "head -c 5 /dev/zero | wc -c", 0, "5", ""},
      {"cannot write another device under read-only /dev", "echo x > /dev/full", 1, "",
       "Permission denied"},
      {"runs programs from read+execute folders", "/usr/bin/true && echo ran", 0, "ran", ""},
      {"hides variables not passed with --env", "echo \"[${SECRET_TOKEN-unset}]\"", 0, "[unset]",
       ""},
      {"passes the --env variables", "echo \"$HOME\"", 0, home_, ""},
      {"ends with the command's status", "exit 7", 7, "", ""},
  };
  for (const Case& c : cases) {
    RunResult r = Bash(c.script);
    EXPECT_TRUE(r.exited()) << c.name << ": status " << r.status;
    EXPECT_EQ(r.code(), c.code) << c.name << "\nstdout: " << r.out << "\nstderr: " << r.err;
    EXPECT_THAT(r.out, HasSubstr(c.out)) << c.name;
    EXPECT_THAT(r.err, HasSubstr(c.err)) << c.name;
    EXPECT_THAT(r.err, Not(HasSubstr("[landrun"))) << c.name;
  }
}

TEST_F(LandrunTest, CannotExecuteFromAReadOnlyFolder) {
  if (shm_.empty()) GTEST_SKIP() << "/dev/shm is not writable here";
  RunResult r = Bash(shm_ + "/true");
  // The shell gives 126 when it found the program but could not execute it, and 127 when it did
  // not find it, so this code shows that the file was visible and only execution was refused.
  EXPECT_EQ(r.code(), 126) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Permission denied"));
}

TEST_F(LandrunTest, ArgumentsAfterALaterDashDashReachTheCommand) {
  // bash takes the word after the script as $0, so "arg0" is not printed. printf repeats its
  // format for each remaining argument, and the "--" between a and b must come out as an ordinary
  // word.
  RunResult r =
      Spawn(Wrap({}, {"bash", "-c", "printf '%s,' \"$@\"", "arg0", "a", "--", "b"}), env_, cwd_);
  EXPECT_EQ(r.code(), 0) << r.err;
  EXPECT_EQ(r.out, "a,--,b,");
}

TEST_F(LandrunTest, TheEnvironmentHoldsOnlyTheEnvVariables) {
  // Runs env directly, because bash would add variables of its own, such as PWD and SHLVL, and
  // spoil the exact comparison.
  RunResult r = Spawn(Wrap({}, {"/usr/bin/env"}), env_, cwd_);
  ASSERT_EQ(r.code(), 0) << r.err;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The order of an environment is not fixed, so both sides are compared sorted.
  std::sort(lines.begin(), lines.end());
  // GOPATH, GOBIN and SSH_AUTH_SOCK are unset in the caller, so absent.
  EXPECT_EQ(lines, (std::vector<std::string>{"HOME=" + home_, "PATH=/usr/local/bin:/usr/bin:/bin",
                                             "PELKO_TOOLS_PATH=" + root_ + "/tools",
                                             "TMPDIR=" + root_ + "/tmpdir"}));
}

TEST_F(LandrunTest, SignalsAndPidAreTheCommandsOwn) {
  // The signal must show up in the wait status of the process the test spawned, which holds only
  // if landrun became the command instead of waiting for it as a parent. The sleep matters only if
  // the signal fails to kill the shell, and then the script exits normally and the assertion
  // fails.
  RunResult killed = Bash("kill -USR1 $$; sleep 5");
  ASSERT_TRUE(WIFSIGNALED(killed.status)) << "status " << killed.status << ": " << killed.err;
  EXPECT_EQ(WTERMSIG(killed.status), SIGUSR1);

  RunResult pid = Bash("echo $$");
  EXPECT_EQ(pid.code(), 0);
  // The shell's own process number equals the one posix_spawn returned, so exec replaced landrun
  // in the same process.
  EXPECT_EQ(pid.out, std::to_string(pid.pid) + "\n");
}

TEST_F(LandrunTest, TcpConnectFollowsTheNetworkFlags) {
  if (KernelLandlockAbi() < 4) GTEST_SKIP() << "Landlock ABI < 4 cannot restrict TCP";
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in addr is still 0, so the kernel picks a free one, and getsockname below reads back
  // which.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Nothing calls accept: the kernel completes the handshake for connections waiting in the
  // backlog, and 16 places are more than the four cases can use.
  ASSERT_EQ(::listen(listener, 16), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string port = std::to_string(ntohs(addr.sin_port));
  // A neighbouring port, certain to differ from the listener's and to stay in range: 40000 gives
  // 40001, and 65535 gives 65534.
  const std::string other =
      std::to_string(ntohs(addr.sin_port) == 65535 ? 65534 : ntohs(addr.sin_port) + 1);
  // bash handles /dev/tcp itself by opening a socket, so the connection needs no other program.
  // When the redirection of exec fails, the shell ends with 1 and never reaches echo.
  const std::string connect = "exec 3<>/dev/tcp/127.0.0.1/" + port + " && echo connected";

  struct Case {
    const char* name;
    Profile profile;
    int code;
    const char* out;
    const char* err;
  } cases[] = {
      {"restricted network refuses", {.unrestricted_network = false}, 1, "", "Permission denied"},
      {"another listed port does not help",
       {.unrestricted_network = false, .connect_tcp = {other}},
       1,
       "",
       "Permission denied"},
      {"--connect-tcp allows the port",
       {.unrestricted_network = false, .connect_tcp = {port}},
       0,
       "connected",
       ""},
      {"unrestricted network allows", {.unrestricted_network = true}, 0, "connected", ""},
  };
  for (const Case& c : cases) {
    RunResult r = Bash(connect, c.profile);
    EXPECT_EQ(r.code(), c.code) << c.name << ": " << r.err;
    EXPECT_THAT(r.out, HasSubstr(c.out)) << c.name;
    EXPECT_THAT(r.err, HasSubstr(c.err)) << c.name;
  }
  ::close(listener);
}

// Our own failures: a clear "[landrun:error]" line, status 1, nothing run.
TEST_F(LandrunTest, BadCommandLinesRunNothing) {
  // The touch commands would create this file, so its absence after a run shows that landrun
  // stopped before executing anything.
  const std::string marker = cwd_ + "/ran";
  const std::string l = LandrunPath();
  struct Case {
    std::vector<std::string> argv;
    const char* err;
    // Mistakes in the command line itself print the usage text. A command or path that cannot be
    // found is reported without it.
    bool usage;
  } cases[] = {
      {{l, "--nonsense", "--", "touch", marker}, "flag provided but not defined: --nonsense", true},
      {{l, "--bind-tcp", "70000", "--", "touch", marker}, "invalid port \"70000\"", true},
      {{l, "--connect-tcp", "x", "--", "touch", marker}, "invalid port \"x\"", true},
      {{l, "--rox", "/usr"}, "missing command", true},
      {{l, "--rox", "/usr", "--"}, "missing command", true},
      {{l, "--log-level", "loud", "--", "touch", marker}, "invalid log level", true},
      {{l, "--rox", "/usr", "--", "no-such-command-for-landrun"},
       "exec: \"no-such-command-for-landrun\": executable file not found in $PATH",
       false},
      {{l, "--rox", "/usr", "--ro", root_ + "/missing", "--unrestricted-network", "--", "touch",
        marker},
       "No such file or directory",
       false},
  };
  for (const Case& c : cases) {
    RunResult r = Spawn(c.argv, env_, cwd_);
    EXPECT_EQ(r.code(), 1) << c.argv[1] << ": " << r.err;
    // MatchesRegex must match the whole text, so the error line has to come first, and the closing
    // group takes whatever follows, including the usage text.
    EXPECT_THAT(r.err, MatchesRegex("\\[landrun:error\\] [0-9]{4}/[0-9]{2}/[0-9]{2} "
                                    "[0-9]{2}:[0-9]{2}:[0-9]{2} (.|\n)*"));
    EXPECT_THAT(r.err, HasSubstr(c.err));
    EXPECT_EQ(r.err.find("Usage:") != std::string::npos, c.usage) << r.err;
    EXPECT_FALSE(fs::exists(marker)) << c.argv[1];
  }
}

// The same missing --ro path without --best-effort is a fatal error in BadCommandLinesRunNothing.
// Here the log level is info, since both the skip message and the "Executing" line are checked.
TEST_F(LandrunTest, BestEffortSkipsAMissingPathAndSaysSo) {
  const std::string missing = root_ + "/missing";
  RunResult r =
      Spawn({LandrunPath(), "--best-effort", "--log-level", "info", "--rox", "/usr,/lib,/lib64",
             "--ro", missing, "--unrestricted-network", "--", "/usr/bin/true"},
            env_, cwd_);
  EXPECT_EQ(r.code(), 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("skipping open --ro \"" + missing + "\""));
  // The pattern ends right after the "Executing" line, so nothing may follow it on standard error.
  // /usr/bin/true prints nothing itself.
  EXPECT_THAT(r.err, MatchesRegex("(.|\n)*\\[landrun\\] [0-9]{4}/[0-9]{2}/[0-9]{2} [0-9:]{8} "
                                  "Executing: /usr/bin/true\n"));
}

TEST_F(LandrunTest, WhatTheExecutableNeeds) {
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    int code;
    const char* err;
  } cases[] = {
      // No path flags: nothing of the file system is reachable, not even the command.
      {"no path flags", {}, 1, "Permission denied"},
      // The program alone is not enough: the kernel also opens its ELF interpreter.
      {"--add-exec alone", {"--add-exec"}, 1, "Permission denied"},
      {"--add-exec --ldd", {"--add-exec", "--ldd"}, 0, ""},
      {"--unrestricted-filesystem", {"--unrestricted-filesystem"}, 0, ""},
  };
  for (const Case& c : cases) {
    // The network is left unrestricted in each case, so the outcome depends only on the file
    // system flags. These go before "--", after which words belong to the command.
    std::vector<std::string> argv = {LandrunPath(), "--unrestricted-network"};
    argv.insert(argv.end(), c.flags.begin(), c.flags.end());
    argv.insert(argv.end(), {"--", "/usr/bin/true"});
    RunResult r = Spawn(argv, env_, cwd_);
    EXPECT_EQ(r.code(), c.code) << c.name << ": " << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.err)) << c.name;
  }
}

TEST_F(LandrunTest, HelpAndVersion) {
  RunResult help = Spawn({LandrunPath(), "--help"}, env_, cwd_);
  EXPECT_EQ(help.code(), 0);
  // Help that was asked for goes to standard output with status 0, whereas the usage text after a
  // bad command line goes to standard error with status 1.
  EXPECT_THAT(help.out, HasSubstr("Usage: landrun [flags] [--] command [args...]"));
  RunResult version = Spawn({LandrunPath(), "-v"}, env_, cwd_);
  EXPECT_EQ(version.code(), 0);
  EXPECT_THAT(version.out, MatchesRegex("landrun version [0-9.]+\n"));
}

}  // namespace
