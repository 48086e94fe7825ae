/*
 * Picks the language server for a file by its extension and supplies the path, URI and socket
 * names that go with it. The adapter table is built on the first call of Adapters, from the
 * built-in entries and those added through testing::AddAdapter, and Detect searches a map of
 * pointers into it. Additions therefore have to come before first use. FileURI builds on AbsPath,
 * which builds on CleanPath; cleaning works on the text alone, so links are not resolved.
 */
#include "tools/lsp/adapter.h"

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace lsp {
namespace {

std::vector<Adapter> BuiltinAdapters() {
  return {
      {"gopls",
       {".go"},
       {"go.work", "go.mod"},
       {"gopls", "serve"},
       nlohmann::json{{"usePlaceholders", true}, {"staticcheck", true}, {"gofumpt", true}}},
      {"clangd",
       {".c", ".h", ".cc", ".cpp", ".cxx", ".hpp", ".hxx"},
       {"compile_commands.json", "CMakeLists.txt", ".clangd", "Makefile"},
       {"clangd", "--background-index"},
       std::nullopt},
      {"intelephense", {".php"}, {"composer.json", ".git"}, {"intelephense", "--stdio"}, std::nullopt},
  };
}

// Adapters that test hooks add before the table is first used.
std::vector<Adapter>& TestAdapters() {
  static std::vector<Adapter> extra;
  return extra;
}

using ExtMap = std::map<std::string, const Adapter*, std::less<>>;

// The pointers stay valid only while the vector neither changes nor goes away, which the static
// const table ensures. When two adapters name the same extension the later one wins, so a test
// adapter can replace a built-in.
ExtMap buildExtMap(const std::vector<Adapter>& adapters) {
  ExtMap m;
  for (const Adapter& a : adapters) {
    for (const std::string& ext : a.Extensions) m[ext] = &a;
  }
  return m;
}

}  // namespace

const std::vector<Adapter>& Adapters() {
  static const std::vector<Adapter> table = [] {
    std::vector<Adapter> t = BuiltinAdapters();
    // The entries are moved out once; an adapter added afterwards never reaches the table.
    for (Adapter& a : TestAdapters()) t.push_back(std::move(a));
    return t;
  }();
  return table;
}

const Adapter* Detect(const std::string& path) {
  // A function-local static is initialised exactly once, also when several
  // request tasks make the first call together.
  static const ExtMap ext_map = buildExtMap(Adapters());
  std::string ext = Extension(path);
  if (ext.empty()) return nullptr;
  auto it = ext_map.find(ext);
  return it == ext_map.end() ? nullptr : it->second;
}

// Only the last path element counts, and the dot is kept: "/a.d/x.tar.gz" gives ".gz",
// "/a.d/Makefile" gives an empty string.
std::string Extension(const std::string& path) {
  std::string_view base = path;
  if (auto slash = base.rfind('/'); slash != std::string_view::npos) base.remove_prefix(slash + 1);
  auto dot = base.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(base.substr(dot));
}

std::string LanguageID(const std::string& path) {
  static const std::map<std::string, std::string, std::less<>> ids = {
      {".go", "go"},   {".c", "c"},     {".h", "c"},          {".cc", "cpp"},
      {".cpp", "cpp"}, {".cxx", "cpp"}, {".hpp", "cpp"},      {".hxx", "cpp"},
      {".php", "php"}, {".py", "python"}, {".js", "javascript"}, {".ts", "typescript"},
      {".rs", "rust"}, {".java", "java"}, {".rb", "ruby"},
  };
  auto it = ids.find(Extension(path));
  return it == ids.end() ? "plaintext" : it->second;
}

// Drops empty and "." elements and lets ".." cancel the element before it: "/a/./b//../c" becomes
// "/a/c". At the root ".." vanishes, so "/.." gives "/", and a relative path that cancels out
// gives ".".
std::string CleanPath(const std::string& path) {
  if (path.empty()) return ".";
  bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  std::string_view rest = path;
  while (!rest.empty()) {
    auto slash = rest.find('/');
    std::string_view elem = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      // A kept ".." can't be cancelled by another one: "../.." stays as it is.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(elem);  // a relative path keeps leading ".."
      }
      continue;
    }
    parts.push_back(elem);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::optional<std::string> AbsPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return CleanPath(path);
  char buf[4096];
  // Fails when the current directory is gone or its path doesn't fit the buffer.
  if (::getcwd(buf, sizeof buf) == nullptr) return std::nullopt;
  return CleanPath(std::string(buf) + "/" + path);
}

std::string FileURI(const std::string& path) {
  auto abs = AbsPath(path);
  return "file://" + (abs ? *abs : path);
}

std::string URIToPath(const std::string& uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() > kScheme.size() && uri.starts_with(kScheme)) return uri.substr(kScheme.size());
  return uri;
}

std::string SockPath() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  // An empty variable counts as unset.
  std::string d = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  return d + "/pelko-lsp.sock";
}

std::string PidPath() { return SockPath() + ".pid"; }

namespace testing {
void AddAdapter(Adapter adapter) { TestAdapters().push_back(std::move(adapter)); }
}  // namespace testing

}  // namespace lsp
