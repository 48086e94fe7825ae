// Errors as values: a text and an optional cause, so that a wrapped error
// ("start bridge: <cause>") keeps its cause reachable and testable.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

namespace base {

class [[nodiscard]] Error {
 public:
  explicit Error(std::string text) : text_(std::move(text)) {}
  Error(std::string text, Error cause)
      : text_(std::move(text)), cause_(std::make_shared<const Error>(std::move(cause))) {}

  // The whole message, the cause's text included where the wrapper put it.
  const std::string& text() const { return text_; }
  // The wrapped error, or nullptr.
  const Error* cause() const { return cause_.get(); }

  // True when this error or any error in its cause chain has the text of `target`
  // (the way sentinel errors are compared).
  bool Is(const Error& target) const;
  bool Is(std::string_view target_text) const;

 private:
  std::string text_;
  std::shared_ptr<const Error> cause_;
};

// Errorf("listen %s: %v", ...) with fmt syntax: Errorf("listen {}: {}", path, why).
template <typename... Args>
Error Errorf(fmt::format_string<Args...> format, Args&&... args) {
  return Error(fmt::format(format, std::forward<Args>(args)...));
}

// Wraps `cause` as "<prefix>: <cause text>", keeping the cause (Go's "prefix: %w").
Error Wrap(std::string_view prefix, Error cause);

// The text of errno `err` ("No such file or directory").
std::string ErrnoText(int err);
// "<what>: <errno text>", the usual way a failed system call is reported.
Error ErrnoError(std::string_view what, int err);

// A value or an error. Result<void> carries only the error.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}        // NOLINT: implicit by design
  Result(Error error) : v_(std::move(error)) {}    // NOLINT: implicit by design

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const& { return std::get<1>(v_); }
  Error&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const& { return *error_; }
  Error&& error() && { return std::move(*error_); }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

inline Status Ok() { return {}; }

}  // namespace base
