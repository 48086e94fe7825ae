// landrun: runs a command under a Landlock sandbox described by its flags.
// Parse everything, find the command, restrict this process, then exec the
// command in place, so its pid, exit status and signals are its own.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/look_path.h"
#include "cmd/landrun/enforce.h"
#include "cmd/landrun/environment.h"
#include "cmd/landrun/libraries.h"
#include "cmd/landrun/logger.h"
#include "cmd/landrun/options.h"

namespace {

// Exit status when landrun itself fails. A command may exit with 1 too, so the error line on
// standard error is what tells the two apart.
constexpr int kLauncherFailure = 1;

// Loops because write may accept part of the text; on an error it gives up silently and the rest
// is dropped.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// For the log line alone: words are not quoted, so an argument containing spaces looks like
// several.
std::string JoinWords(std::span<char* const> words) {
  std::string out;
  for (const char* w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using landrun::Logger;
  using landrun::LogLevel;
  using landrun::Options;

  // With argc 0, argc - 1 would turn into a huge size, hence the zero.
  base::Result<Options> parsed = landrun::ParseCommandLine(
      std::span<char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)),
      ::getenv);
  if (!parsed.ok()) {
    Logger(LogLevel::kError).Error(parsed.error().text());
    WriteAll(STDERR_FILENO, landrun::UsageText());
    return kLauncherFailure;
  }
  Options& opts = *parsed;
  if (opts.action == Options::Action::kHelp) {
    WriteAll(STDOUT_FILENO, landrun::UsageText());
    return 0;
  }
  if (opts.action == Options::Action::kVersion) {
    WriteAll(STDOUT_FILENO, "landrun version " LANDRUN_VERSION "\n");
    return 0;
  }
  const Logger log(opts.log_level);

  // command[0] exists here: the parser rejects an empty command, and help and version, which leave
  // it empty, have returned above.
  base::Result<std::string> path = base::LookPath(opts.command[0]);
  if (!path.ok()) {
    log.Error(path.error().text());
    return kLauncherFailure;
  }
  if (opts.add_exec) {
    log.Debug("Added executable path: " + *path);
    opts.paths.push_back({*path, landrun::PathMode::kReadExec});
  }
  // Without file system restrictions no library rules are needed, and skipping the step means an
  // unreadable ELF file can't stop the run.
  if (opts.ldd && !opts.unrestricted_filesystem) {
    if (base::Status s = landrun::AddLibraryRules(*path, opts, log); !s.ok()) {
      log.Error(s.error().text());
      return kLauncherFailure;
    }
  }

  std::vector<std::string> env = landrun::BuildEnvironment(opts.env, ::getenv);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  // envp points into the strings of env, so env must stay alive and unchanged until execve.
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // Comes after the command lookup and the reading of its libraries, because those open files that
  // the sandbox may put out of reach.
  if (base::Status s = landrun::EnforceSandbox(opts, landrun::QueryKernelAbi(), log); !s.ok()) {
    log.Error("Failed to apply sandbox: " + s.error().text());
    return kLauncherFailure;
  }
  if (log.enabled(LogLevel::kInfo)) log.Info("Executing: " + JoinWords(opts.command));
  // The command runs to the end of argv, so argv's closing null ends it too.
  ::execve(path->c_str(), opts.command.data(), envp.data());
  // Reached just when execve fails, since success replaces this process. The sandbox is already in
  // force, so a command without an execute right ends up here.
  log.Error(base::ErrnoError("exec " + *path, errno).text());
  return kLauncherFailure;
}
