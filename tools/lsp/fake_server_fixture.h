// Test support: a private directory holding a script for the fake language
// server (tests/fixtures/fake-lsp), and what the fake recorded.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/lsp/adapter.h"

namespace lsp::testing {

inline std::string FakeServerPath() {
  const char* dir = std::getenv("PELKO_BUILD_DIR");
  return std::string(dir ? dir : ".") + "/bin/fake-lsp";
}

// The adapter tests add to the table: files "*.fake" under a directory that
// holds "fake-lsp.json" (the script the fake reads from its working directory).
inline Adapter FakeAdapter() {
  return {"fake", {".fake"}, {"fake-lsp.json"}, {FakeServerPath()}, std::nullopt};
}

class FakeWorkspace {
 public:
  explicit FakeWorkspace(const nlohmann::json& script) {
    char tmpl[] = "/tmp/fakews.XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    Write("fake-lsp.json", script.dump());
  }
  ~FakeWorkspace() { std::filesystem::remove_all(dir_); }
  FakeWorkspace(const FakeWorkspace&) = delete;
  FakeWorkspace& operator=(const FakeWorkspace&) = delete;

  const std::string& dir() const { return dir_; }
  std::string Path(const std::string& rel) const { return dir_ + "/" + rel; }
  void Write(const std::string& rel, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(Path(rel)).parent_path());
    std::ofstream(Path(rel), std::ios::binary | std::ios::trunc) << text;
  }
  Adapter adapter() const { return FakeAdapter(); }

  // Every message the fake received, in order, with the start records.
  std::vector<nlohmann::json> Log() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(Path("fake-lsp.json.log"));
    std::string line;
    while (std::getline(in, line)) out.push_back(nlohmann::json::parse(line, nullptr, false));
    return out;
  }
  std::vector<nlohmann::json> Received(const std::string& method) const {
    std::vector<nlohmann::json> out;
    for (auto& m : Log()) {
      if (m.is_object() && m.value("method", "") == method) out.push_back(m);
    }
    return out;
  }
  int Starts() const {
    int n = 0;
    for (auto& m : Log()) n += m.is_object() && m.value("event", "") == "start";
    return n;
  }

 private:
  std::string dir_;
};

}  // namespace lsp::testing
