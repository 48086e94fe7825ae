// Cancellation tokens: cancel, deadline, derived tokens, typed values and a
// done signal that a poll loop can wait on beside its own descriptors.
//
// A Context is a cheap handle; copies share one state. Every method may be
// called from any thread.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <utility>

#include "base/error.h"

namespace base {

using Clock = std::chrono::steady_clock;

// The reasons a context ends, compared with Error::Is.
Error Canceled();          // "context canceled"
Error DeadlineExceeded();  // "context deadline exceeded"

namespace detail {
struct ContextState;
struct ContextAccess;
}  // namespace detail

class Context {
 public:
  // The root: never done, no deadline, no values.
  static Context Background();

  bool Done() const;
  // Why the context ended; nullopt while it is live.
  std::optional<Error> Err() const;
  std::optional<Clock::time_point> Deadline() const;

  // A descriptor that becomes readable (POLLIN) once the context is done and
  // stays readable. Owned by the context: never read it, never close it.
  int DoneFd() const;

  // Blocks until done or until `timeout` has passed; true when done.
  bool WaitFor(Clock::duration timeout) const;
  void Wait() const;

  // The value stored under `Key` by the nearest WithValue<Key>, or nullptr.
  // A key is a type with a nested `Value` type: struct StreamKey { using Value = F; };
  template <typename Key>
  const typename Key::Value* Value() const {
    const std::any* v = FindValue(typeid(Key));
    return v ? std::any_cast<typename Key::Value>(v) : nullptr;
  }

 private:
  explicit Context(std::shared_ptr<detail::ContextState> s) : s_(std::move(s)) {}
  const std::any* FindValue(std::type_index key) const;

  std::shared_ptr<detail::ContextState> s_;
  friend struct detail::ContextAccess;
};

// Cancels the context it came with (idempotent, any thread). Dropping it
// does not cancel.
class CancelFunc {
 public:
  CancelFunc() = default;
  explicit CancelFunc(std::weak_ptr<detail::ContextState> s) : s_(std::move(s)) {}
  void operator()() const;

 private:
  std::weak_ptr<detail::ContextState> s_;
};

std::pair<Context, CancelFunc> WithCancel(const Context& parent);
// Done at `deadline` ("context deadline exceeded") or when cancelled; the
// earlier of this deadline and the parent's counts.
std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Clock::time_point deadline);
std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Clock::duration timeout);

Context DeriveWithValue(const Context& parent, std::type_index key, std::any value);

// A context that carries `value` under `Key`, hiding any value of an
// ancestor under the same key. Cancellation follows the parent.
template <typename Key>
Context WithValue(const Context& parent, typename Key::Value value) {
  return DeriveWithValue(parent, typeid(Key), std::any(std::move(value)));
}

// Runs `fn` once, on the cancelling thread, when the context is done (at
// once, on this thread, when it is done already). Stop() prevents a call that
// has not started and reports whether it did so.
class AfterFuncHandle {
 public:
  AfterFuncHandle() = default;
  AfterFuncHandle(std::weak_ptr<detail::ContextState> s, std::uint64_t id)
      : s_(std::move(s)), id_(id) {}
  bool Stop();

 private:
  std::weak_ptr<detail::ContextState> s_;
  std::uint64_t id_ = 0;
};

AfterFuncHandle AfterFunc(const Context& ctx, std::function<void()> fn);

}  // namespace base
