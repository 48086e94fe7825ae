/*
 * Keeps the records of detached commands and the one slot that a detach request goes to. One mutex
 * guards both, and calls into a record are made while it is held, so a slow one holds up the other
 * table calls. Records are shared, so one removed here lives on while another holder still has it.
 */
#include "toolsrv/detached_table.h"

#include <algorithm>

namespace toolsrv {

void DetachedTable::SetSlot(std::shared_ptr<detachSignal> signal) {
  std::lock_guard lock(detachMu);
  detachCh = std::move(signal);
}

void DetachedTable::ClearSlot() {
  std::lock_guard lock(detachMu);
  detachCh.reset();
}

bool DetachedTable::Detach() {
  std::shared_ptr<detachSignal> slot;
  {
    std::lock_guard lock(detachMu);
    slot = detachCh;
  }
  // Raised outside the lock; the copy keeps the signal alive if ClearSlot runs in between.
  return slot && slot->TryRaise();
}

void DetachedTable::Append(std::shared_ptr<detach::Process> process) {
  std::lock_guard lock(detachMu);
  detached.push_back(std::move(process));
}

std::vector<detach::InfoData> DetachedTable::ListDetachedRaw() const {
  std::lock_guard lock(detachMu);
  std::vector<detach::InfoData> list;
  list.reserve(detached.size());
  for (const auto& p : detached) list.push_back(p->Info());
  return list;
}

namespace {

base::Error NoSuchPid(int pid) { return base::Errorf("no detached process with pid {}", pid); }

}  // namespace

base::Status DetachedTable::SignalDetached(int pid, int sig) const {
  std::lock_guard lock(detachMu);
  for (const auto& p : detached) {
    if (p->PID == pid) return p->Signal(sig);
  }
  return NoSuchPid(pid);
}

base::Result<std::string> DetachedTable::GetDetachedOutput(int pid) const {
  std::lock_guard lock(detachMu);
  for (const auto& p : detached) {
    if (p->PID == pid) return p->Output();
  }
  return NoSuchPid(pid);
}

bool DetachedTable::DismissDetached(int pid) {
  std::lock_guard lock(detachMu);
  // A running record with the same pid is passed over, unlike in the lookups above, which take the
  // first match whether or not it has ended.
  auto it = std::find_if(detached.begin(), detached.end(),
                         [&](const auto& p) { return p->PID == pid && p->Exited(); });
  if (it == detached.end()) return false;
  detached.erase(it);
  return true;
}

}  // namespace toolsrv
