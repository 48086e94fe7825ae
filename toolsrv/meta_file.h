// A tool's meta file: the JSON document "<name>.meta" beside the tool in the
// tools directory, with its variants (settings that apply only on hosts where
// their conditions hold).
#pragma once

#include <map>
#include <optional>
#include <tuple>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json_record.h"
#include "toolsrv/host_facts.h"

namespace toolsrv {

// Conditions of a variant: condition name to a text or a list of texts, as
// raw JSON (any other kind of value is allowed and never holds).
using Match = std::map<std::string, base::json::Raw>;

struct Variant {
  Match match;
  std::string description;
  std::string prompt;
  // Raw JSON text; present whenever the variant has an "args" key (even null).
  base::json::Raw args;
  std::string tier;
  bool readOnly = false;
  std::string cmd;
  bool sudo = false;

  static constexpr auto JsonFields() {
    using base::json::Member;
    return std::tuple{Member("match", &Variant::match),
                      Member("description", &Variant::description),
                      Member("prompt", &Variant::prompt),
                      Member("args", &Variant::args),
                      Member("tier", &Variant::tier),
                      Member("readOnly", &Variant::readOnly),
                      Member("cmd", &Variant::cmd),
                      Member("sudo", &Variant::sudo)};
  }
};

struct MetaFile {
  std::string description;
  std::string prompt;
  base::json::Raw args;  // raw JSON text, never interpreted here
  std::string tier;
  bool readOnly = false;
  std::string cmd;
  bool sudo = false;
  std::vector<Variant> variants;

  static constexpr auto JsonFields() {
    using base::json::Member;
    return std::tuple{Member("description", &MetaFile::description),
                      Member("prompt", &MetaFile::prompt),
                      Member("args", &MetaFile::args),
                      Member("tier", &MetaFile::tier),
                      Member("readOnly", &MetaFile::readOnly),
                      Member("cmd", &MetaFile::cmd),
                      Member("sudo", &MetaFile::sudo),
                      Member("variants", &MetaFile::variants)};
  }

  // The effective settings on this host: itself when there are no variants,
  // else the first variant whose conditions hold laid over a copy without
  // variants; nullopt when no variant holds (the meta file then counts as
  // absent, its top-level cmd and sudo included).
  [[nodiscard]] std::optional<MetaFile> Resolve(const HostFacts& host = HostFacts::Process()) const;
};

// Parses one meta file document. Keys match regardless of letter case;
// unknown keys are ignored; a value of the wrong kind is an error.
[[nodiscard]] base::Result<MetaFile> ParseMetaFile(std::string_view text);

// Reads "<tools directory>/<name>.meta" into a fresh record. nullopt without
// error when the file is missing or when `name` holds "/" or "..", so that no
// file outside the tools directory is ever read as a meta file.
[[nodiscard]] base::Result<std::optional<MetaFile>> LoadMetaFile(const std::string& name);

}  // namespace toolsrv
