// The conditions under which a meta file variant applies.
#pragma once

#include <string_view>

#include "toolsrv/host_facts.h"
#include "toolsrv/meta_file.h"

namespace toolsrv {

// One condition tested with one value: "os", "arch", "env", "nenv", "file",
// "binary"; any other name never holds.
[[nodiscard]] bool checkCondition(std::string_view key, const std::string& val, const HostFacts& host);

// All keys of `match` hold (AND); a key holds when one of its texts does
// (OR). A value that is neither a text nor a list of texts never holds; an
// empty match always does.
[[nodiscard]] bool matchesMet(const Match& match, const HostFacts& host);

}  // namespace toolsrv
