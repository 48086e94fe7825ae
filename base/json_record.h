// How a C++ record declares its JSON shape, shared by the binder
// (json_bind.h) and the writer (json_write.h).
//
//   struct ShellParams {
//     std::string command;
//     std::int64_t timeout = 0;
//     base::json::Raw args;  // kept as raw text
//     static constexpr auto JsonFields() {
//       using base::json::Member;
//       return std::tuple{Member("command", &ShellParams::command),
//                         Member("timeout", &ShellParams::timeout),
//                         Member("args", &ShellParams::args, base::json::kOmitEmpty)};
//     }
//   };
//
// Members are written in the order listed. Member types: std::string, bool,
// integers, Raw, std::vector<T>, std::optional<T>, std::map<std::string, T>
// and other records. Member names are ASCII.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace base::json {

// The text of one JSON value exactly as it came, kept unparsed. Empty means
// absent; an absent Raw is written as null.
struct Raw {
  std::string text;
  bool empty() const { return text.empty(); }
  bool operator==(const Raw&) const = default;
};

// Member flags.
inline constexpr unsigned kOmitEmpty = 1;  // not written when empty, 0, false or absent

template <typename R, typename T>
struct Field {
  std::string_view name;
  T R::*member;
  unsigned flags;
};

template <typename R, typename T>
constexpr Field<R, T> Member(std::string_view name, T R::*member, unsigned flags = 0) {
  return {name, member, flags};
}

template <typename T>
concept Record = requires { T::JsonFields(); };

namespace detail {

template <typename T>
inline constexpr bool kIsVector = false;
template <typename T, typename A>
inline constexpr bool kIsVector<std::vector<T, A>> = true;
template <typename T>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;
template <typename T>
inline constexpr bool kIsStringMap = false;
template <typename T, typename C, typename A>
inline constexpr bool kIsStringMap<std::map<std::string, T, C, A>> = true;

}  // namespace detail

}  // namespace base::json
