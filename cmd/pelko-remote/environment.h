// The process environment that every command started later inherits.
#pragma once

#include <string>

namespace pelkoremote {

// Sets PELKO_TOOLS_PATH to `tools` and puts $HOME/.cache/pelko/bin in front
// of PATH (an empty PATH leaves a trailing colon; no HOME leaves the
// relative .cache/pelko/bin). Failures to set are ignored.
void prepareCommandEnvironment(const std::string& tools);

}  // namespace pelkoremote
