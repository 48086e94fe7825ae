// A tool's meta file: the JSON document "<name>.meta" beside the tool in the
// tools directory, with its variants (settings that apply only on hosts where
// their conditions hold).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "toolsrv/host_facts.h"

namespace toolsrv {

// Conditions of a variant: condition name to a text or a list of texts.
using Match = std::map<std::string, nlohmann::ordered_json>;

struct Variant {
  Match match;
  std::string description;
  std::string prompt;
  // Raw JSON text; present whenever the variant has an "args" key (even null).
  std::optional<std::string> args;
  std::string tier;
  bool readOnly = false;
  std::string cmd;
  bool sudo = false;
};

struct MetaFile {
  std::string description;
  std::string prompt;
  std::optional<std::string> args;  // raw JSON text, never interpreted here
  std::string tier;
  bool readOnly = false;
  std::string cmd;
  bool sudo = false;
  std::vector<Variant> variants;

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
