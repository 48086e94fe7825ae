// Command-line flags with the rules of Go's flag package: "-name" or
// "--name", a value after "=" or as the next argument, boolean flags alone or
// with "=true"/"=false", parsing stops at the first argument that is not a
// flag or after "--". The parser returns; the program decides how to exit.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace base {

// Parse's error when "-h" or "-help" stood among the flags (and no flag of
// that name is defined): print Usage() and end successfully.
Error FlagHelp();  // "flag: help requested"

class FlagSet {
 public:
  explicit FlagSet(std::string name) : name_(std::move(name)) {}
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // Defines a flag that stores into `*target`, which is set to `def` now.
  void String(std::string name, std::string* target, std::string def, std::string usage);
  void Bool(std::string name, bool* target, bool def, std::string usage);

  // Parses `args` (without the program or command name) and gives the
  // arguments after the flags. Errors: FlagHelp(), or a message such as
  // "flag provided but not defined: -x" to print above Usage().
  [[nodiscard]] Result<std::vector<std::string>> Parse(const std::vector<std::string>& args);

  // "Usage of <name>:" and one entry per flag in name order.
  std::string Usage() const;

 private:
  struct Flag {
    std::string usage;
    std::string def;
    bool is_bool = false;
    std::string* text = nullptr;
    bool* flag = nullptr;
  };

  std::string name_;
  std::map<std::string, Flag, std::less<>> flags_;
};

}  // namespace base
