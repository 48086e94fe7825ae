#include "toolsrv/meta_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fd.h"
#include "toolsrv/conditions.h"
#include "toolsrv/tools_path.h"

namespace toolsrv {
namespace {

using json = nlohmann::ordered_json;

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

base::Error TypeError(std::string_view key, const json& value, std::string_view want) {
  return base::Errorf("json: cannot unmarshal {} into field {} of type {}", value.type_name(), key,
                      want);
}

// Binds one member to a field, with the strict kinds of the reader: null
// leaves the field as it is, any other mismatch is an error.
base::Status BindText(std::string_view key, const json& value, std::string& field) {
  if (value.is_null()) return base::Ok();
  if (!value.is_string()) return TypeError(key, value, "string");
  field = value.get<std::string>();
  return base::Ok();
}

base::Status BindBool(std::string_view key, const json& value, bool& field) {
  if (value.is_null()) return base::Ok();
  if (!value.is_boolean()) return TypeError(key, value, "bool");
  field = value.get<bool>();
  return base::Ok();
}

// The settings a variant can override, shared by both records.
struct Overrides {
  std::string* description;
  std::string* prompt;
  std::optional<std::string>* args;
  std::string* tier;
  bool* readOnly;
  std::string* cmd;
  bool* sudo;
};

// Binds `key` when it is one of the shared settings; false when it is not.
base::Result<bool> BindOverride(const std::string& key, const json& value, const Overrides& o) {
  base::Status st;
  if (EqualFold(key, "description")) {
    st = BindText(key, value, *o.description);
  } else if (EqualFold(key, "prompt")) {
    st = BindText(key, value, *o.prompt);
  } else if (EqualFold(key, "args")) {
    *o.args = value.dump();
  } else if (EqualFold(key, "tier")) {
    st = BindText(key, value, *o.tier);
  } else if (EqualFold(key, "readOnly")) {
    st = BindBool(key, value, *o.readOnly);
  } else if (EqualFold(key, "cmd")) {
    st = BindText(key, value, *o.cmd);
  } else if (EqualFold(key, "sudo")) {
    st = BindBool(key, value, *o.sudo);
  } else {
    return false;
  }
  if (!st.ok()) return std::move(st).error();
  return true;
}

base::Result<Variant> BindVariant(const json& doc) {
  Variant v;
  if (doc.is_null()) return v;
  if (!doc.is_object()) return TypeError("variants", doc, "Variant");
  Overrides o{&v.description, &v.prompt, &v.args, &v.tier, &v.readOnly, &v.cmd, &v.sudo};
  for (const auto& [key, value] : doc.items()) {
    auto bound = BindOverride(key, value, o);
    if (!bound.ok()) return std::move(bound).error();
    if (*bound || !EqualFold(key, "match") || value.is_null()) continue;
    if (!value.is_object()) return TypeError(key, value, "object");
    for (const auto& [cond, cond_value] : value.items()) v.match[cond] = cond_value;
  }
  return v;
}

base::Status BindVariants(const std::string& key, const json& value, std::vector<Variant>& out) {
  if (value.is_null()) return base::Ok();
  if (!value.is_array()) return TypeError(key, value, "[]Variant");
  out.clear();
  for (const json& element : value) {
    auto v = BindVariant(element);
    if (!v.ok()) return std::move(v).error();
    out.push_back(std::move(*v));
  }
  return base::Ok();
}

}  // namespace

base::Result<MetaFile> ParseMetaFile(std::string_view text) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    return base::Error(e.what());
  }
  MetaFile m;
  if (doc.is_null()) return m;
  if (!doc.is_object()) return TypeError("(document)", doc, "MetaFile");
  Overrides o{&m.description, &m.prompt, &m.args, &m.tier, &m.readOnly, &m.cmd, &m.sudo};
  for (const auto& [key, value] : doc.items()) {
    auto bound = BindOverride(key, value, o);
    if (!bound.ok()) return std::move(bound).error();
    if (*bound || !EqualFold(key, "variants")) continue;
    base::Status st = BindVariants(key, value, m.variants);
    if (!st.ok()) return std::move(st).error();
  }
  return m;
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
    out.variants.clear();
    if (!v.description.empty()) out.description = v.description;
    if (!v.prompt.empty()) out.prompt = v.prompt;
    if (!v.tier.empty()) out.tier = v.tier;
    if (!v.cmd.empty()) out.cmd = v.cmd;
    if (v.args) out.args = v.args;
    out.readOnly = out.readOnly || v.readOnly;
    out.sudo = out.sudo || v.sudo;
    return out;
  }
  return std::nullopt;
}

}  // namespace toolsrv
