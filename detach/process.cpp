/*
 * Keeps the state of one started command and announces its end. Finish records the exit flag and
 * code together under the lock that the readers take, then fires the done token.
 */
#include "detach/process.h"

namespace detach {

Process::Process(int pid, std::string command, std::chrono::system_clock::time_point started,
                 std::shared_ptr<RingBuffer> ring, std::shared_ptr<base::Command> cmd)
    : PID(pid),
      Command(std::move(command)),
      Started(started),
      Ring(std::move(ring)),
      Cmd(std::move(cmd)),
      done_(base::Context::Background()) {
  std::tie(done_, fire_done_) = base::WithCancel(base::Context::Background());
}

InfoData Process::Info() const {
  std::lock_guard lock(mu_);
  return InfoData{
      PID, Command,
      std::chrono::duration_cast<std::chrono::seconds>(Started.time_since_epoch()).count(),
      exited_, exit_code_};
}

std::string Process::Output() const {
  std::lock_guard lock(mu_);
  return Ring->String();
}

// The lock is held while the signal is sent, so Finish cannot record the exit between the check
// and the send.
base::Status Process::Signal(int sig) const {
  std::lock_guard lock(mu_);
  if (exited_) return base::Errorf("process {} already exited", PID);
  if (!Cmd) return base::Errorf("process {} has no handle", PID);
  return Cmd->SignalGroup(sig);
}

bool Process::Exited() const {
  std::lock_guard lock(mu_);
  return exited_;
}

void Process::Finish(int exit_code) {
  {
    std::lock_guard lock(mu_);
    exited_ = true;
    exit_code_ = exit_code;
  }
  // Fired after the lock is released, so whoever it wakes finds the exit recorded and can take the
  // lock.
  fire_done_();
}

}  // namespace detach
