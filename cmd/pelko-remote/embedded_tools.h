// The tools tree that the executable carries, and its extraction into a
// fresh temporary directory at start-up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pelkoremote {

// One entry below the tree's root folder "tools", by path relative to it.
struct EmbeddedEntry {
  std::string_view path;
  bool is_dir;
  std::string_view data;
};

// Every entry of the tree in lexical order of path (generated at build time).
const std::vector<EmbeddedEntry>& EmbeddedTools();

// Creates "pelko-tools-<random digits>" (mode 0700) in TMPDIR, else /tmp,
// and writes `entries` into it: folders 0755, files 0755. On failure the new
// directory is removed again. Gives the directory's path.
[[nodiscard]] base::Result<std::string> extractEmbeddedTools(
    const std::vector<EmbeddedEntry>& entries = EmbeddedTools());

}  // namespace pelkoremote
