// A sandbox profile: what a command may read, write and execute, its network
// and the variables that pass into it, read from YAML. Every key is optional;
// keys the format does not know are ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace sandbox {

struct GeneralConfig {
  bool BestEffort = false;   // general.best_effort
  std::string LogLevel;      // general.log_level

  bool operator==(const GeneralConfig&) const = default;
};

// Lists of path patterns (placeholders allowed) by the access they give.
struct FilesystemConfig {
  std::vector<std::string> RO;   // filesystem.ro: read
  std::vector<std::string> ROX;  // filesystem.rox: read and execute
  std::vector<std::string> RW;   // filesystem.rw: read and write
  std::vector<std::string> RWX;  // filesystem.rwx: read, write and execute

  bool operator==(const FilesystemConfig&) const = default;
};

struct NetworkConfig {
  bool Enabled = false;                 // network.enabled: allows the port lists
  bool Unrestricted = false;            // network.unrestricted: the port lists are ignored
  std::vector<std::string> BindTCP;     // network.bind_tcp
  std::vector<std::string> ConnectTCP;  // network.connect_tcp

  bool operator==(const NetworkConfig&) const = default;
};

struct AdvancedConfig {
  bool LDD = false;      // advanced.ldd
  bool AddExec = false;  // advanced.add_exec

  bool operator==(const AdvancedConfig&) const = default;
};

struct Config {
  GeneralConfig General;
  FilesystemConfig Filesystem;
  NetworkConfig Network;
  std::vector<std::string> Env;  // env: names of variables that pass in
  AdvancedConfig Advanced;

  bool operator==(const Config&) const = default;
};

// Parses a whole profile text. Empty text (or comments only) gives every
// default. Text that is not YAML, or a value of the wrong kind for its key,
// gives the reader's error and no Config.
[[nodiscard]] base::Result<Config> LoadSandbox(std::string_view text);

}  // namespace sandbox
