// The server's table of detached commands and the detach slot through which
// a client asks the command that is waiting right now to move to the
// background. Safe from any thread; the lock order is the table's lock, then
// a record's own lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "detach/process.h"
#include "toolsrv/detach_signal.h"

namespace toolsrv {

class DetachedTable {
 public:
  // The slot holds the signal of the most recently started command. A
  // ScopedSlot fills it for one call and empties it on every way out.
  void SetSlot(std::shared_ptr<detachSignal> signal);
  // Empties the slot, whatever it holds by now.
  void ClearSlot();

  class ScopedSlot {
   public:
    ScopedSlot(DetachedTable& table, std::shared_ptr<detachSignal> signal) : table_(table) {
      table_.SetSlot(std::move(signal));
    }
    ~ScopedSlot() { table_.ClearSlot(); }
    ScopedSlot(const ScopedSlot&) = delete;
    ScopedSlot& operator=(const ScopedSlot&) = delete;

   private:
    DetachedTable& table_;
  };
  // True when a detach request was handed to a running command.
  bool Detach();

  void Append(std::shared_ptr<detach::Process> process);
  // One snapshot per record, in table order.
  std::vector<detach::InfoData> ListDetachedRaw() const;
  [[nodiscard]] base::Status SignalDetached(int pid, int sig) const;
  [[nodiscard]] base::Result<std::string> GetDetachedOutput(int pid) const;
  // Removes the first ended record with `pid`; running ones stay.
  bool DismissDetached(int pid);

 private:
  mutable std::mutex detachMu;  // guards detachCh and detached
  std::shared_ptr<detachSignal> detachCh;
  std::vector<std::shared_ptr<detach::Process>> detached;
};

}  // namespace toolsrv
