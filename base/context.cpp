/*
 * Keeps contexts as a tree of shared states: a child owns its parent, while the parent knows its
 * children weakly, so dropping a child's last handle frees it. Cancel() records the reason once,
 * wakes waiters through the condition variable and the eventfd, then passes the reason down and
 * runs callbacks with no lock of its own held. Explicit cancels and the deadline thread both end
 * in that same Cancel(). A reason, once set, is not replaced or cleared.
 */
#include "base/context.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <queue>
#include <thread>
#include <unordered_map>
#include <vector>

namespace base {

Error Canceled() { return Error("context canceled"); }
Error DeadlineExceeded() { return Error("context deadline exceeded"); }

namespace detail {

// The fields above mu are set before the context is handed out and stay fixed, so they are read
// without the lock.
struct ContextState : std::enable_shared_from_this<ContextState> {
  std::shared_ptr<ContextState> parent;
  std::optional<Clock::time_point> deadline;
  std::optional<std::type_index> key;
  std::any value;

  std::mutex mu;  // guards everything below
  std::condition_variable cv;
  std::optional<Error> err;
  // Keyed by address so that a dying child can remove its own entry when its weak pointer no
  // longer locks.
  std::unordered_map<ContextState*, std::weak_ptr<ContextState>> children;
  // Ordered by id, so callbacks run in the order they were registered.
  std::map<std::uint64_t, std::function<void()>> after;
  std::uint64_t next_after = 1;
  // Stays -1 until DoneFd() is first called; a context that is not polled uses no descriptor.
  int done_fd = -1;

  // Takes the parent's lock, so the last reference to a child must not be dropped while that lock
  // is held. The erase finds nothing if the parent's Cancel() has already cleared the map.
  ~ContextState() {
    if (parent) {
      std::lock_guard lock(parent->mu);
      parent->children.erase(this);
    }
    if (done_fd >= 0) ::close(done_fd);
  }

  void Cancel(const Error& why) {
    std::vector<std::weak_ptr<ContextState>> kids;
    std::map<std::uint64_t, std::function<void()>> fns;
    {
      std::lock_guard lock(mu);
      // The first reason wins: a deadline that passes after an explicit cancel leaves "context
      // canceled" in place.
      if (err) return;
      err = why;
      if (done_fd >= 0) Signal(done_fd);
      for (auto& [_, w] : children) kids.push_back(w);
      children.clear();
      fns.swap(after);
      cv.notify_all();
    }
    // Outside the lock: children lock themselves, callbacks may touch this context.
    for (auto& w : kids) {
      if (auto c = w.lock()) c->Cancel(why);
    }
    // Runs after the children are done. The callbacks have left `after`, so Stop() returns false
    // from here on.
    for (auto& [_, fn] : fns) fn();
  }

  // A nonzero eventfd counter makes the descriptor readable, and it stays so because nothing reads
  // the counter back to zero.
  static void Signal(int fd) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(fd, &one, sizeof one);
  }
};

// A single timer thread that fires every deadline; contexts are held weakly
// so an abandoned context costs nothing once it is gone.
class DeadlineTimer {
 public:
  static DeadlineTimer& Get() {
    static auto* timer = new DeadlineTimer();  // never destroyed: the thread outlives main
    return *timer;
  }

  void Add(Clock::time_point when, std::weak_ptr<ContextState> s) {
    std::lock_guard lock(mu_);
    // Only a new earliest deadline changes how long the thread sleeps; most
    // calls add a later one, and waking the thread for each costs a switch.
    const bool earliest = queue_.empty() || when < queue_.top().when;
    queue_.push({when, std::move(s)});
    if (earliest) cv_.notify_one();
  }

 private:
  struct Entry {
    Clock::time_point when;
    std::weak_ptr<ContextState> state;
    bool operator>(const Entry& o) const { return when > o.when; }
  };

  DeadlineTimer() { std::thread([this] { Run(); }).detach(); }

  void Run() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (queue_.empty()) {
        cv_.wait(lock);
        continue;
      }
      // Copied, because wait_until releases the lock and an Add() meanwhile may move the queue's
      // entries. After a wake of whatever kind the loop looks at the top again.
      auto when = queue_.top().when;
      if (Clock::now() < when) {
        cv_.wait_until(lock, when);
        continue;
      }
      auto state = queue_.top().state;
      queue_.pop();
      // Cancel() runs callbacks, and one that creates a context with a deadline calls Add(), which
      // needs this lock. Callbacks run on this thread, so a slow one delays later deadlines.
      lock.unlock();
      if (auto s = state.lock()) s->Cancel(DeadlineExceeded());
      lock.lock();
    }
  }

  std::mutex mu_;  // guards queue_
  std::condition_variable cv_;
  // std::greater turns the default order round and puts the earliest deadline on top.
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue_;
};

struct ContextAccess {
  static std::shared_ptr<ContextState>& State(Context& c) { return c.s_; }
  static const std::shared_ptr<ContextState>& State(const Context& c) { return c.s_; }
  static Context Make(std::shared_ptr<ContextState> s) { return Context(std::move(s)); }

  // A new child state linked under `parent`; done at once when the parent is.
  static std::shared_ptr<ContextState> Derive(const Context& parent_ctx) {
    auto child = std::make_shared<ContextState>();
    const auto& parent = parent_ctx.s_;
    child->parent = parent;
    child->deadline = parent->deadline;
    std::optional<Error> parent_err;
    {
      std::lock_guard lock(parent->mu);
      // Checking and linking happen under one lock; otherwise a cancel between the two would miss
      // the child.
      if (parent->err) {
        parent_err = parent->err;
      } else {
        parent->children.emplace(child.get(), child);
      }
    }
    // Needs no lock: this child was not linked, so no other thread can reach it yet.
    if (parent_err) child->err = parent_err;
    return child;
  }
};

}  // namespace detail

using detail::ContextAccess;
using detail::ContextState;

// One root serves all callers. No CancelFunc is handed out for it, which is what keeps it live.
Context Context::Background() {
  static const auto root = std::make_shared<ContextState>();
  return ContextAccess::Make(root);
}

bool Context::Done() const {
  std::lock_guard lock(s_->mu);
  return s_->err.has_value();
}

std::optional<Error> Context::Err() const {
  std::lock_guard lock(s_->mu);
  return s_->err;
}

std::optional<Clock::time_point> Context::Deadline() const { return s_->deadline; }

int Context::DoneFd() const {
  std::lock_guard lock(s_->mu);
  if (s_->done_fd < 0) {
    s_->done_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // A Cancel() that ran before the descriptor existed had nothing to signal, so it is made up
    // for here, under the same lock.
    if (s_->err && s_->done_fd >= 0) ContextState::Signal(s_->done_fd);
  }
  return s_->done_fd;
}

bool Context::WaitFor(Clock::duration timeout) const {
  std::unique_lock lock(s_->mu);
  return s_->cv.wait_for(lock, timeout, [&] { return s_->err.has_value(); });
}

void Context::Wait() const {
  std::unique_lock lock(s_->mu);
  s_->cv.wait(lock, [&] { return s_->err.has_value(); });
}

// Needs no lock, since keys, values and parent links are fixed. The pointer stays valid while this
// context or one derived from it lives, as each state owns its parent.
const std::any* Context::FindValue(std::type_index key) const {
  for (const ContextState* s = s_.get(); s != nullptr; s = s->parent.get()) {
    if (s->key && *s->key == key) return &s->value;
  }
  return nullptr;
}

void CancelFunc::operator()() const {
  if (auto s = s_.lock()) s->Cancel(Canceled());
}

std::pair<Context, CancelFunc> WithCancel(const Context& parent) {
  auto child = ContextAccess::Derive(parent);
  // Must be made before the return statement moves `child` away.
  CancelFunc cancel{std::weak_ptr<ContextState>(child)};
  return {ContextAccess::Make(std::move(child)), std::move(cancel)};
}

std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Clock::time_point deadline) {
  auto child = ContextAccess::Derive(parent);
  if (!child->deadline || deadline < *child->deadline) child->deadline = deadline;
  CancelFunc cancel{std::weak_ptr<ContextState>(child)};
  if (Clock::now() >= deadline) {
    child->Cancel(DeadlineExceeded());
  } else {
    // Queued even when the parent's deadline is earlier. With the parent due in 1 s and this one
    // in 5 s, Deadline() gives 1 s, the parent's cancel ends the child, and the later entry finds
    // it done or gone.
    detail::DeadlineTimer::Get().Add(deadline, child);
  }
  return {ContextAccess::Make(std::move(child)), std::move(cancel)};
}

std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Clock::duration timeout) {
  return WithDeadline(parent, Clock::now() + timeout);
}

Context DeriveWithValue(const Context& parent, std::type_index key, std::any value) {
  auto child = ContextAccess::Derive(parent);
  child->key = key;
  child->value = std::move(value);
  return ContextAccess::Make(std::move(child));
}

AfterFuncHandle AfterFunc(const Context& ctx, std::function<void()> fn) {
  const auto& s = ContextAccess::State(ctx);
  std::uint64_t id;
  {
    std::lock_guard lock(s->mu);
    if (!s->err) {
      id = s->next_after++;
      s->after.emplace(id, std::move(fn));
      return AfterFuncHandle(s, id);
    }
  }
  // Called after the lock is released, so `fn` may use the context. It was moved from only on the
  // path that returned above.
  fn();
  return {};
}

// Cancel() takes the callbacks out under this same lock, so a callback is either removed here or
// run, not both. False may also mean that it is running right now.
bool AfterFuncHandle::Stop() {
  auto s = s_.lock();
  if (!s) return false;
  std::lock_guard lock(s->mu);
  return s->after.erase(id_) > 0;
}

}  // namespace base
