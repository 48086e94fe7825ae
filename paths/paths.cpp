/*
 * Builds directory paths from environment variables by joining text; the results are neither
 * checked for existence nor normalised.
 */
#include "paths/paths.h"

#include <cstdlib>

namespace paths {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::string Home() { return Env("HOME"); }

std::string ExpandHome(const std::string& path) {
  std::string home = Home();
  if (home.empty()) return path;
  // Only the tilde is cut, so "~/proj" becomes "/home/u" + "/proj", while "~bob/x" matches neither
  // form.
  if (path == "~" || path.starts_with("~/")) return home + path.substr(1);
  return path;
}

std::string CfgDir() {
  std::string dir = Env("PELKO_CFG_PATH");
  return dir.empty() ? Home() + "/.config/pelko" : dir;
}

std::string DataDir() {
  std::string dir = Env("PELKO_DATA_PATH");
  return dir.empty() ? Home() + "/.local/share/pelko" : dir;
}

}  // namespace paths
