/*
 * Starts the program under test with posix_spawn, watches and ends it, and provides the directory
 * it runs in and checks on its log. A child leads its own process group and is reaped once, either
 * by Wait or by the destructor; the stored status records which of the two has happened. The log
 * helpers work on the text of the child's standard error and share the idea of a 20-character date
 * prefix.
 */
#include "tests/pelko/pelko_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace pelko_test {

std::unique_ptr<Child> Child::Start(const std::string& path,
                                    const std::map<std::string, std::string>& env,
                                    const std::string& stderr_file) {
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  // The pointers refer into env_strings, so that vector must be complete before they are taken and
  // must outlive the spawn call. The closing null ends the list.
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string arg0 = path;
  char* argv[] = {arg0.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so the test can kill it with everything it started.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group with the child's own pid as its number, which is why the destructor
  // can signal -pid_.
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns its error number directly; pid is not usable then, so no Child is made.
  if (rc != 0) return nullptr;
  return std::unique_ptr<Child>(new Child(pid));
}

Child::~Child() {
  // Without a status the child has not been reaped and its pid still belongs to it. Once reaped,
  // the number may be given to another process and must not be signalled.
  if (!status_) {
    ::kill(-pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
}

// Polls every 10 ms. The child is checked before the deadline, so a timeout of 0 still looks once.
// The status is kept, so later calls return it at once and never wait on a reaped pid.
std::optional<int> Child::Wait(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int st = 0;
    pid_t got = ::waitpid(pid_, &st, WNOHANG);
    if (got == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

// May reap the child as a side effect, since it goes through Wait.
bool Child::Running() { return !Wait(std::chrono::milliseconds(0)).has_value(); }

int Child::Sockets() const {
  int n = 0;
  std::string dir = "/proc/" + std::to_string(pid_) + "/fd";
  std::error_code ec;
  // Each entry is a link named after its target, such as "socket:[123]" for a socket. A directory
  // that cannot be opened gives 0.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    // A descriptor may be closed between the listing and this read; such an entry is skipped.
    std::error_code link_ec;
    auto target = std::filesystem::read_symlink(entry.path(), link_ec);
    if (!link_ec && target.string().rfind("socket:", 0) == 0) ++n;
  }
  return n;
}

TempNamespace::TempNamespace(std::string dir) {
  if (dir.empty()) {
    dir_ = test_support::MakeTempDir("pelko-ns.", "/tmp");
  } else {
    dir_ = std::move(dir);
    // A named directory may hold leftovers, such as old socket files, so it is emptied first. The
    // chmod afterwards gives 0700 whatever the umask took away from mkdir.
    std::filesystem::remove_all(dir_);
    ::mkdir(dir_.c_str(), 0700);
  }
  ::chmod(dir_.c_str(), 0700);
}

TempNamespace::~TempNamespace() {
  // The error_code form keeps a failed removal from throwing out of a destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string PelkoBinary() {
  const char* build = std::getenv("PELKO_BUILD_DIR");
  return std::string(build ? build : ".") + "/bin/Pelko";
}

// An empty log counts as a failure, so a program that died without a word does not pass. Lines
// shorter than the 20-character prefix fail before any character is compared.
bool EveryLineDated(std::string_view log) {
  // "YYYY/MM/DD HH:MM:SS ": digits everywhere but at the separators.
  constexpr std::string_view shape = "dddd/dd/dd dd:dd:dd ";
  std::istringstream in{std::string(log)};
  std::string line;
  bool any = false;
  while (std::getline(in, line)) {
    if (line.size() < shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
      bool ok = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0
                                : line[i] == shape[i];
      if (!ok) return false;
    }
    any = true;
  }
  return any;
}

std::string LastLogMessage(std::string_view log) {
  std::string text(log);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::size_t start = text.rfind('\n');
  std::string line = start == std::string::npos ? text : text.substr(start + 1);
  // 20 is the length of the date prefix; a line with nothing after it gives an empty message.
  return line.size() > 20 ? line.substr(20) : "";
}

}  // namespace pelko_test
