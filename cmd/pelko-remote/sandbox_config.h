// The sandbox profile "default" of this run: the project's own
// ".pelko-sandbox.yaml" when it has one, else the built-in profile.
#pragma once

#include <string>
#include <string_view>

namespace pelkoremote {

// The built-in profile: the paths and variables a project build needs.
extern const std::string_view defaultSandboxConfig;

// Writes <CfgDir>/sandbox/default.yaml (folder 0700, file 0644) from
// <cwd>/.pelko-sandbox.yaml, byte for byte, or from defaultSandboxConfig
// when that file can't be read. Nothing is parsed; failures are ignored.
void setupSandboxConfig(const std::string& cwd);

}  // namespace pelkoremote
