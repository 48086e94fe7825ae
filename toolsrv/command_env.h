// The environment of a command run by the shell path: the lookup map that
// the sandbox wrapper and the namespace rule read, and the list handed to
// the child, in which each name appears once with its last value.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace toolsrv {

using EnvMap = std::map<std::string, std::string>;

// The plan9port namespace directory for `env`: its own "NAMESPACE" when set,
// else /tmp/ns.<USER>.<DISPLAY without a trailing ".0", slashes as "_">, or
// "" without USER or DISPLAY.
std::string plan9Namespace(const EnvMap& env);

// "NAME=value" entries split at the first "=" (an entry without one is a
// name with an empty value).
std::pair<std::string, std::string> SplitEnvEntry(const std::string& entry);

// The lookup map: `extra` first, then `inherited` entries whose name is not
// in it yet, then NAMESPACE from plan9Namespace when absent and not empty.
EnvMap BuildEnvMap(const EnvMap& extra, const std::vector<std::string>& inherited);

// The child's list: `inherited` without the names of `extra`, then
// PELKO_TOOLS_PATH=<tools_path>, then every `extra` entry, then NAMESPACE
// when `name_space` is not empty. Where a name occurs more than once the
// last value wins and only it is kept, at the place of the name's first entry.
std::vector<std::string> BuildEnvList(const std::vector<std::string>& inherited, const EnvMap& extra,
                                      const std::string& tools_path, const std::string& name_space);

// This process's own environment as a list.
std::vector<std::string> ProcessEnviron();

}  // namespace toolsrv
