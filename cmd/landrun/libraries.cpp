/*
 * Works out which shared libraries a program will load and appends a rule for each to the options,
 * so it has to run before the rules are put into a ruleset. AddLibraryRules reads the program's
 * ELF data and walks the needed names breadth first. For each new name LibraryFinder tries the
 * places the dynamic loader would, in its order, and returns the file with its own needs, which
 * feed the queue. A library that cannot be found is logged and does not fail the call.
 */
#include "cmd/landrun/libraries.h"

#include <elf.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "cmd/landrun/elf_file.h"
#include "cmd/landrun/ld_cache.h"
#include "cmd/landrun/mapped_file.h"

namespace landrun {
namespace {

constexpr const char* kLdCachePath = "/etc/ld.so.cache";
// The loader's own directories after the cache (Debian's multiarch ones first).
constexpr std::string_view kDefaultDirs[] = {"/lib/x86_64-linux-gnu",
                                             "/usr/lib/x86_64-linux-gnu",
                                             "/lib64",
                                             "/usr/lib64",
                                             "/lib",
                                             "/usr/lib"};
// A program with more objects than this is not worth walking further.
constexpr std::size_t kMaxObjects = 4096;

// The path is kept as it was found, with symbolic links unresolved, because it is used for the
// rule, the messages and $ORIGIN.
struct Object {
  std::string path;
  ElfInfo info;
};

// "/usr/lib/a.so" gives "/usr/lib", "/a.so" gives "/" and "a.so" gives ".".
std::string DirName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// $ORIGIN is the directory of the object, symbolic links resolved.
std::string OriginOf(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) return DirName(resolved);
  return DirName(path);
}

// Holds references to the program and the logger, so both must outlive it. The program must be the
// very object later passed to Find, as the two are compared by address.
class LibraryFinder {
 public:
  LibraryFinder(const Object& program, const Logger& log)
      : program_(program), log_(log), ld_library_path_(::getenv("LD_LIBRARY_PATH")) {}

  // The file the loader would take for `name` needed by `by`.
  std::optional<Object> Find(const std::string& name, const Object& by) {
    // A name with a slash is a path already and is not searched for.
    if (name.find('/') != std::string::npos) return Try(name);
    // DT_RPATH counts only when the object has no DT_RUNPATH; the program's
    // own DT_RPATH applies to all objects it loads.
    if (by.info.runpath.empty()) {
      if (auto o = SearchList(by.info.rpath, by, name)) return o;
      // The program's own list was just searched if it is the one asking, and it does not count if
      // the program has a DT_RUNPATH.
      if (&by != &program_ && program_.info.runpath.empty()) {
        if (auto o = SearchList(program_.info.rpath, program_, name)) return o;
      }
    }
    if (ld_library_path_ != nullptr) {
      if (auto o = SearchList(ld_library_path_, by, name)) return o;
    }
    if (auto o = SearchList(by.info.runpath, by, name)) return o;
    if (auto o = SearchCache(name)) return o;
    for (std::string_view dir : kDefaultDirs) {
      if (auto o = Try(std::string(dir) + "/" + name)) return o;
    }
    return std::nullopt;
  }

 private:
  // `path` if it is an ELF object the program can load (same class and machine).
  std::optional<Object> Try(const std::string& path) {
    base::Result<MappedFile> file = MappedFile::Open(path);
    if (!file.ok()) return std::nullopt;
    base::Result<ElfInfo> info = ParseElf(file->bytes());
    if (!info.ok()) {
      log_.Debug("--ldd: skipping " + path + ": " + info.error().text());
      return std::nullopt;
    }
    // A mismatch is no error: the search goes on, so a 64-bit program passes over a 32-bit library
    // of the same name.
    if (info->elf_class != program_.info.elf_class || info->machine != program_.info.machine) {
      return std::nullopt;
    }
    return Object{path, std::move(info).value()};
  }

  std::optional<Object> SearchList(std::string_view list, const Object& by,
                                   const std::string& name) {
    while (!list.empty()) {
      std::size_t colon = list.find(':');
      std::string_view dir = list.substr(0, colon);
      list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
      std::string path;
      if (dir.starts_with("$ORIGIN") || dir.starts_with("${ORIGIN}")) {
        path = OriginOf(by.path);
        // The prefix is 9 characters long with braces and 7 without. For an object in
        // /opt/app/bin, "$ORIGIN/../lib" becomes "/opt/app/bin/../lib".
        path += dir.substr(dir[1] == '{' ? 9 : 7);
      } else if (dir.find('$') != std::string_view::npos) {
        continue;  // $LIB and $PLATFORM differ between loaders; not guessed
      } else {
        path = dir.empty() ? "." : dir;
      }
      path += '/';
      path += name;
      if (auto o = Try(path)) return o;
    }
    return std::nullopt;
  }

  std::optional<Object> SearchCache(const std::string& name) {
    // The cache is opened on first use. A file that opens but does not parse stays stored, so it
    // is neither read nor reported again, while a failed open is retried for the next name.
    if (!cache_file_) {
      base::Result<MappedFile> file = MappedFile::Open(kLdCachePath);
      if (!file.ok()) {
        log_.Debug("--ldd: " + file.error().text());
        return std::nullopt;
      }
      cache_file_.emplace(std::move(file).value());
      // Parsed from the stored mapping and not from the local one, because the cache only points
      // into those bytes.
      base::Result<LdCache> parsed = LdCache::Parse(cache_file_->bytes());
      if (!parsed.ok()) {
        log_.Info(std::string("--ldd: ") + kLdCachePath + ": " + parsed.error().text());
      } else {
        cache_.emplace(std::move(parsed).value());
      }
    }
    if (!cache_) return std::nullopt;
    std::optional<Object> found;
    cache_->ForEachPath(name, [&](std::string_view path) {
      // The walk cannot be stopped early, so after the first match the remaining paths are ignored
      // without opening them.
      if (!found) found = Try(std::string(path));
    });
    return found;
  }

  const Object& program_;
  const Logger& log_;
  const char* ld_library_path_;
  // Must stay declared before cache_, which views its bytes and so has to be destroyed first.
  std::optional<MappedFile> cache_file_;
  std::optional<LdCache> cache_;
};

}  // namespace

base::Status AddLibraryRules(const std::string& program, Options& opts, const Logger& log) {
  base::Result<MappedFile> file = MappedFile::Open(program);
  if (!file.ok()) return base::Wrap("--ldd", std::move(file).error());
  if (!LooksLikeElf(file->bytes())) {
    log.Info("--ldd: " + program + " is not an ELF file; no libraries added");
    return base::Ok();
  }
  base::Result<ElfInfo> info = ParseElf(file->bytes());
  if (!info.ok()) return base::Wrap("--ldd: " + program, std::move(info).error());
  const Object root{program, std::move(info).value()};

  auto add = [&](const std::string& path) {
    log.Debug("Added library path: " + path);
    opts.paths.push_back({path, PathMode::kReadExec});
  };
  // The kernel opens the interpreter with execute access on every exec.
  if (!root.info.interpreter.empty()) add(root.info.interpreter);

  LibraryFinder finder(root, log);
  std::unordered_set<std::string> seen;
  std::deque<Object> queue;
  auto visit = [&](const Object& by) {
    for (const std::string& name : by.info.needed) {
      // Each name is looked up once, for the first object that needs it, which also ends
      // dependency cycles. Names that are not found count towards the limit too.
      if (seen.size() >= kMaxObjects || !seen.insert(name).second) continue;
      std::optional<Object> lib = finder.Find(name, by);
      if (!lib) {
        log.Info("--ldd: library " + name + " needed by " + by.path + " not found");
        continue;
      }
      add(lib->path);
      queue.push_back(std::move(*lib));
    }
  };
  visit(root);
  while (!queue.empty()) {
    // The visit appends to the queue while it still reads the front element. That works because
    // push_back on a deque keeps references valid; a vector could move the element away.
    visit(queue.front());
    queue.pop_front();
  }
  // The loader reads the cache whenever a name is not found on a search path.
  struct stat st {};
  // The file must exist, since a rule for a missing path is an error outside best-effort mode.
  if (!root.info.interpreter.empty() && ::stat(kLdCachePath, &st) == 0) {
    opts.paths.push_back({kLdCachePath, PathMode::kRead});
  }
  return base::Ok();
}

}  // namespace landrun
