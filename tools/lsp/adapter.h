// The fixed knowledge of which language server serves a file and where its
// workspace lies: the adapter table, extension lookup, language identifiers,
// file URIs and the daemon's rendezvous paths.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lsp {

struct Adapter {
  std::string Name;
  std::vector<std::string> Extensions;   // with the leading dot, compared exactly
  std::vector<std::string> RootMarkers;  // earlier names are tried first in one directory
  std::vector<std::string> Cmd;          // program (looked up on PATH) and arguments
  std::optional<nlohmann::json> InitOptions;

  // FindRoot(file, RootMarkers, fallback).
  [[nodiscard]] std::string WorkspaceRoot(const std::string& file,
                                          const std::string& fallback) const;
};

// The adapter table: gopls, clangd, intelephense, in that order.
[[nodiscard]] const std::vector<Adapter>& Adapters();

// The adapter serving `path` by its extension, or nullptr. Thread-safe; the
// extension map is built once, on the first call.
[[nodiscard]] const Adapter* Detect(const std::string& path);

// The extension of `path`: from the last "." of its final element, dot
// included; empty when that element has no dot.
[[nodiscard]] std::string Extension(const std::string& path);

// The protocol's language identifier, "plaintext" when unknown.
[[nodiscard]] std::string LanguageID(const std::string& path);

// "file://" and the absolute, cleaned path; nothing is percent-encoded.
[[nodiscard]] std::string FileURI(const std::string& path);
// The path of a "file://" URI; any other text unchanged. Nothing is decoded.
[[nodiscard]] std::string URIToPath(const std::string& uri);

// $XDG_RUNTIME_DIR (or /tmp)/pelko-lsp.sock, and that path with ".pid".
[[nodiscard]] std::string SockPath();
[[nodiscard]] std::string PidPath();

// Lexical clean-up of a path: "." and ".." elements, doubled and trailing
// slashes ("" becomes ".").
[[nodiscard]] std::string CleanPath(const std::string& path);
// CleanPath of `path` made absolute against the working directory; nullopt
// when the working directory can't be had.
[[nodiscard]] std::optional<std::string> AbsPath(const std::string& path);

namespace testing {
// Adds an adapter to the table, for tests; honoured only before the table's
// first use.
void AddAdapter(Adapter adapter);
}  // namespace testing

}  // namespace lsp
