/*
 * Turns a tool's name into its settings in two separate steps: LoadMetaFile reads the JSON from
 * the tools directory and passes it to ParseMetaFile, and Resolve later fits the parsed record to
 * a host. A file that doesn't exist comes back as an empty optional, while other open, read and
 * parse failures come back as errors.
 */
#include "toolsrv/meta_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/fd.h"
#include "base/json_bind.h"
#include "toolsrv/conditions.h"
#include "toolsrv/tools_path.h"

namespace toolsrv {

base::Result<MetaFile> ParseMetaFile(std::string_view text) {
  return base::json::Bind<MetaFile>(text);
}

base::Result<std::optional<MetaFile>> LoadMetaFile(const std::string& name) {
  // A NUL would cut the path short of ".meta" at the system call.
  if (name.find_first_of(std::string_view("/\0", 2)) != std::string::npos ||
      name.find("..") != std::string::npos) {
    return std::optional<MetaFile>();
  }
  std::string path = ToolsPath() + "/" + name + ".meta";
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return std::optional<MetaFile>();
    return base::ErrnoError("open " + path, errno);
  }
  std::string text;
  char buf[4096];
  while (true) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    // A signal can interrupt the read before it delivers a byte; retrying keeps the text gathered
    // so far.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::ErrnoError("read " + path, errno);
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  auto meta = ParseMetaFile(text);
  if (!meta.ok()) return std::move(meta).error();
  return std::optional<MetaFile>(std::move(*meta));
}

std::optional<MetaFile> MetaFile::Resolve(const HostFacts& host) const {
  if (variants.empty()) return *this;
  for (const Variant& v : variants) {
    if (!matchesMet(v.match, host)) continue;
    MetaFile out = *this;
    // Cleared so that resolving the result again returns it unchanged.
    out.variants.clear();
    if (!v.description.empty()) out.description = v.description;
    if (!v.prompt.empty()) out.prompt = v.prompt;
    if (!v.tier.empty()) out.tier = v.tier;
    if (!v.cmd.empty()) out.cmd = v.cmd;
    if (!v.args.empty()) out.args = v.args;
    // Merged with or, so a variant can raise these flags but not lower them: true at the top and
    // false in the variant stays true.
    out.readOnly = out.readOnly || v.readOnly;
    out.sudo = out.sudo || v.sudo;
    return out;
  }
  return std::nullopt;
}

}  // namespace toolsrv
