// Runs the built pelko-remote with pipes on its three standard streams and
// an environment of the test's choosing, for tests that talk to it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelkotest {

// $PELKO_BUILD_DIR/bin/pelko-remote.
std::string RemoteBinary();

struct Launch {
  std::string program;                        // empty: RemoteBinary()
  std::vector<std::string> args;              // after the program name
  std::map<std::string, std::string> env;     // the whole environment
  std::string cwd;                            // working directory; empty: the test's
};

class RemoteProcess {
 public:
  explicit RemoteProcess(const Launch& launch);
  ~RemoteProcess();
  RemoteProcess(const RemoteProcess&) = delete;
  RemoteProcess& operator=(const RemoteProcess&) = delete;

  void Send(const std::string& text);
  void CloseInput();
  // The next line of standard output without its "\n"; nullopt at its end
  // or after `timeout`.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void Signal(int sig);
  // Closes the input, waits for the exit and gives the exit status (-1 when
  // a signal ended it); the rest of standard output is in RestOfOutput().
  int Wait();
  const std::string& RestOfOutput() const { return out_; }
  const std::string& Stderr() const { return err_; }
  pid_t pid() const { return pid_; }
  // User plus system time the process used; valid after Wait().
  std::chrono::microseconds CpuTime() const { return cpu_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_fd_ = -1, err_fd_ = -1;
  std::string out_;  // read but not yet taken by ReadLine
  std::string err_;
  std::optional<int> status_;
  std::chrono::microseconds cpu_{0};
};

// Runs to the end with `input` on standard input.
struct Outcome {
  int status;
  std::string out, err;
};
Outcome RunRemote(const Launch& launch, const std::string& input);

}  // namespace pelkotest
