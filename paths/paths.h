// Home, configuration and data directories. Each call reads the environment
// afresh; nothing is cached and the file system is never touched.
#pragma once

#include <string>

namespace paths {

// The value of HOME; empty means there is no home directory.
std::string Home();

// "~" or "~/..." with the home directory in place of the tilde; every other
// path (and every path when HOME is empty) unchanged.
std::string ExpandHome(const std::string& path);

// PELKO_CFG_PATH when set and not empty, else HOME + "/.config/pelko".
std::string CfgDir();

// PELKO_DATA_PATH when set and not empty, else HOME + "/.local/share/pelko".
std::string DataDir();

}  // namespace paths
