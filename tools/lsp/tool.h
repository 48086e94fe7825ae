// The entry of the symlocate executable: "--bridge" runs the daemon;
// otherwise one lookup of a definition, read as JSON from standard input.
#pragma once

#include <string_view>

#include "base/error.h"
#include "tools/lsp/bridge_wire.h"

namespace lsp {

// The whole program; returns the exit status.
[[nodiscard]] int ToolMain(int argc, char** argv);

// The bridge request for the tool's input object ("file", "line" and
// "character", all strings), the file made absolute against the working
// directory, the line counted from 0.
[[nodiscard]] base::Result<BridgeRequest> ToolRequest(std::string_view input_json);

}  // namespace lsp
