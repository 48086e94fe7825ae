// A map from full session id to the one window that shows the session, safe
// for use by several tasks: the session list fills it, the windows' own
// tasks empty it when their window goes.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace pelko {

template <typename Window>
class Registry {
 public:
  // The window registered under `sid`, or nullptr.
  std::shared_ptr<Window> find(std::string_view sid) const {
    std::lock_guard lock(mu_);
    auto it = entries_.find(sid);
    return it == entries_.end() ? nullptr : it->second;
  }

  // Registers `w` under `sid` unless a window is registered there already;
  // true when `w` was entered.
  bool add(std::string_view sid, std::shared_ptr<Window> w) {
    std::lock_guard lock(mu_);
    return entries_.emplace(std::string(sid), std::move(w)).second;
  }

  // Removes the entry of `sid` only when it is `w`, so a window that goes
  // late never takes away a newer window of the same session.
  void remove(std::string_view sid, const Window* w) {
    std::lock_guard lock(mu_);
    auto it = entries_.find(sid);
    if (it != entries_.end() && it->second.get() == w) entries_.erase(it);
  }

  std::size_t size() const {
    std::lock_guard lock(mu_);
    return entries_.size();
  }

 private:
  mutable std::mutex mu_;  // guards entries_
  std::map<std::string, std::shared_ptr<Window>, std::less<>> entries_;
};

}  // namespace pelko
