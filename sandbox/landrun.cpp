/*
 * Builds the argument list that starts a command under the launcher. WrapCommand first asks
 * isAvailable, then lets landrunWords lay out the flags in a fixed order, with pathRules supplying
 * the file system part. pathRules expands each pattern, splits it at colons, drops what does not
 * exist and sorts the rest, so a rule's place depends on its path before its list.
 */
#include "sandbox/landrun.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/look_path.h"

namespace sandbox {
namespace {

// One path rule: an existing path and the flag it goes with.
struct pathEntry {
  std::string path;
  // Points at a string literal from pathRules, so there is nothing to free.
  const char* flag;
};

// Empty pieces are passed on too: ":/t2" gives "" and "/t2", and an empty list gives one empty
// piece. Callers must drop them. At the last piece `colon` is npos, and substr then takes all that
// is left.
template <typename F>
void forEachPiece(std::string_view list, F each) {
  while (true) {
    const std::size_t colon = list.find(':');
    each(list.substr(0, colon));
    if (colon == std::string_view::npos) return;
    list.remove_prefix(colon + 1);
  }
}

std::vector<pathEntry> pathRules(const FilesystemConfig& fs, std::string_view cwd,
                                 const Getenv& getenv, const PathProbe& exists) {
  // This order decides which flag comes first when one path stands in several lists.
  const std::pair<const std::vector<std::string>*, const char*> lists[] = {
      {&fs.RO, "--ro"}, {&fs.ROX, "--rox"}, {&fs.RW, "--rw"}, {&fs.RWX, "--rwx"}};
  std::vector<pathEntry> entries;
  for (const auto& list : lists) {
    const char* flag = list.second;
    for (const std::string& pattern : *list.first) {
      // One pattern may stand for a colon-separated list, such as the tools path.
      forEachPiece(expandPath(pattern, cwd, getenv), [&](std::string_view piece) {
        std::string path(piece);
        if (!path.empty() && exists(path)) entries.push_back({std::move(path), flag});
      });
    }
  }
  // A directory is shorter than the paths below it, so /etc precedes /etc/ssl. The flag is not
  // compared; the stable sort keeps equal paths in list order, so /d in RO and RWX gives "--ro"
  // before "--rwx".
  std::stable_sort(entries.begin(), entries.end(), [](const pathEntry& a, const pathEntry& b) {
    if (a.path.size() != b.path.size()) return a.path.size() < b.path.size();
    return a.path < b.path;
  });
  return entries;
}

}  // namespace

bool pathExists(const std::string& path) {
  struct stat st;
  // Any failure counts as absent, including a parent directory that may not be searched.
  return ::stat(path.c_str(), &st) == 0;
}

bool isAvailable() {
  // A function-local static is initialised exactly once, even when several
  // threads ask first at the same time.
  static const bool available = [] {
    // Only absolute PATH entries count, so a file in the working directory
    // is never taken for the launcher.
    return base::LookPath("landrun").ok();
  }();
  return available;
}

std::vector<std::string> landrunWords(const Config& cfg,
                                      const std::vector<std::string>& originalCmd,
                                      std::string_view cwd, const Getenv& getenv,
                                      const PathProbe& exists) {
  std::vector<std::string> words{"landrun"};
  if (!cfg.General.LogLevel.empty()) {
    // The level is passed on as written, without a check.
    words.insert(words.end(), {"--log-level", cfg.General.LogLevel});
  }
  if (cfg.General.BestEffort) words.emplace_back("--best-effort");
  if (cfg.Advanced.LDD) words.emplace_back("--ldd");
  if (cfg.Advanced.AddExec) words.emplace_back("--add-exec");
  for (auto& entry : pathRules(cfg.Filesystem, cwd, getenv, exists)) {
    words.emplace_back(entry.flag);
    words.push_back(std::move(entry.path));
  }
  // Unrestricted wins over Enabled and leaves the port lists out. With neither set, no network
  // flag is written.
  if (cfg.Network.Unrestricted) {
    words.emplace_back("--unrestricted-network");
  } else if (cfg.Network.Enabled) {
    for (const auto& port : cfg.Network.BindTCP) words.insert(words.end(), {"--bind-tcp", port});
    for (const auto& port : cfg.Network.ConnectTCP) {
      words.insert(words.end(), {"--connect-tcp", port});
    }
  }
  for (const auto& name : cfg.Env) words.insert(words.end(), {"--env", name});
  words.emplace_back("--");
  words.insert(words.end(), originalCmd.begin(), originalCmd.end());
  return words;
}

base::Result<std::vector<std::string>> WrapCommand(const Config& cfg,
                                                   const std::vector<std::string>& originalCmd,
                                                   std::string_view cwd, const Getenv& getenv) {
  // Asked first, so no pattern is expanded when the launcher is absent.
  if (!isAvailable()) return ErrNotAvailable;
  return landrunWords(cfg, originalCmd, cwd, getenv, pathExists);
}

}  // namespace sandbox
