/*
 * Starts real child processes through StartServer and checks what the Server sends, returns and
 * gives up on. A FakeWorkspace puts a JSON script into a temporary directory, the fake server
 * started there acts on it and logs what it receives, and the tests compare that log and the
 * returned results. Some tests wait out real timeouts, so a full run takes more than half a
 * minute.
 */
#include "tools/lsp/server.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.h"
#include "tools/lsp/adapter.h"

namespace lsp {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A private directory holding the script the fake language server
// (tests/fixtures/fake-lsp) reads from its working directory, and what the
// fake recorded there.
class FakeWorkspace {
 public:
  explicit FakeWorkspace(const json& script) { dir_.Write("fake-lsp.json", script.dump()); }

  const std::string& dir() const { return dir_.path(); }
  std::string Path(const std::string& rel) const { return dir_.Path(rel); }
  void Write(const std::string& rel, const std::string& text) const { dir_.Write(rel, text); }
  // Files "*.fake" under a directory that holds "fake-lsp.json".
  Adapter adapter() const {
    const char* build = std::getenv("PELKO_BUILD_DIR");
    const std::string fake = std::string(build ? build : ".") + "/bin/fake-lsp";
    return {"fake", {".fake"}, {"fake-lsp.json"}, {fake}, std::nullopt};
  }

  // Every message the fake received, in order, with the start records.
  std::vector<json> Log() const {
    // Reads the file afresh on each call, so it shows what the fake has written so far; a complete
    // log needs Stop first. A line that isn't JSON becomes a discarded value, not an exception.
    std::vector<json> out;
    std::ifstream in(Path("fake-lsp.json.log"));
    std::string line;
    while (std::getline(in, line)) out.push_back(json::parse(line, nullptr, false));
    return out;
  }
  std::vector<json> Received(const std::string& method) const {
    std::vector<json> out;
    // The is_object test comes first because value() throws on anything but an object, discarded
    // lines included.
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
  test_support::TempDir dir_{"fakews."};
};

// Uses EXPECT because gtest's ASSERT macros return without a value, which doesn't compile here. A
// failed start gives nullptr.
std::shared_ptr<Server> MustStart(const FakeWorkspace& ws) {
  auto s = StartServer(ws.adapter(), ws.dir());
  EXPECT_TRUE(s.ok()) << s.error().text();
  return s.ok() ? *s : nullptr;
}

json Definition(const std::string& file) {
  return {{"textDocument", {{"uri", FileURI(file)}}}, {"position", {{"line", 0}, {"character", 0}}}};
}

TEST(ServerTest, ConversationAsRecorded) {
  FakeWorkspace ws(json{});
  ws.Write("a.fake", "one\nTARGET\n");
  auto server = MustStart(ws);
  ASSERT_TRUE(server);
  server->EnsureOpen(ws.Path("a.fake"));
  auto r = server->Request("textDocument/definition", Definition(ws.Path("a.fake")), 5s);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(json::parse(*r)[0]["range"]["start"]["line"], 1);
  server->Stop();

  std::vector<json> log = ws.Log();
  // Start record, initialize, initialized, didOpen, definition, shutdown and exit make seven. Only
  // requests use up ids: initialize is 1, definition 2, shutdown 3.
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[0]["event"], "start");
  const std::string root_uri = "file://" + ws.dir();
  const std::string name = ws.dir().substr(ws.dir().rfind('/') + 1);
  json want_init = {
      {"jsonrpc", "2.0"},
      {"id", 1},
      {"method", "initialize"},
      {"params",
       {{"processId", ::getpid()},
        {"rootUri", root_uri},
        {"rootPath", ws.dir()},
        {"capabilities",
         json::parse(R"({"textDocument":{"definition":{"linkSupport":true},"references":{},
           "hover":{"contentFormat":["plaintext","markdown"]},"rename":{"prepareSupport":true},
           "documentSymbol":{"hierarchicalDocumentSymbolSupport":true},
           "completion":{"completionItem":{"snippetSupport":false}},"publishDiagnostics":{}},
           "workspace":{"workspaceFolders":true,"symbol":{}}})")},
        {"workspaceFolders", json::array({{{"uri", root_uri}, {"name", name}}})}}}};
  EXPECT_EQ(log[1], want_init);
  EXPECT_EQ(log[2], json::parse(R"({"jsonrpc":"2.0","method":"initialized","params":{}})"));
  EXPECT_EQ(log[3]["method"], "textDocument/didOpen");
  EXPECT_EQ(log[3]["params"]["textDocument"],
            json({{"uri", "file://" + ws.Path("a.fake")}, {"languageId", "plaintext"},
                  {"version", 1}, {"text", "one\nTARGET\n"}}));
  EXPECT_EQ(log[4]["id"], 2);
  EXPECT_EQ(log[5], json::parse(R"({"jsonrpc":"2.0","id":3,"method":"shutdown","params":{}})"));
  // Stop passes nullopt for the parameters, so there is no "params" key at all, unlike the empty
  // object sent with "initialized".
  EXPECT_EQ(log[6], json::parse(R"({"jsonrpc":"2.0","method":"exit"})"));
}

TEST(ServerTest, GoplsOptionsGoInInitialize) {
  Adapter gopls = Adapters()[0];
  json p = InitializeParams(gopls, "/w/mod", 42);
  EXPECT_EQ(p["initializationOptions"],
            json({{"usePlaceholders", true}, {"staticcheck", true}, {"gofumpt", true}}));
  EXPECT_EQ(p["workspaceFolders"][0]["name"], "mod");
  EXPECT_FALSE(InitializeParams(Adapters()[1], "/", 42).contains("initializationOptions"));
  // BaseName strips trailing slashes only while more than one character is left, so the root
  // directory keeps "/" as its name.
  EXPECT_EQ(InitializeParams(Adapters()[1], "/", 42)["workspaceFolders"][0]["name"], "/");
}

TEST(ServerTest, StartFailures) {
  Adapter missing{"none", {".none"}, {}, {"/no/such/server"}, std::nullopt};
  auto s = StartServer(missing, "/tmp");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().text(), "exec: \"/no/such/server\": No such file or directory");

  FakeWorkspace error_ws(json{{"initialize", "error"}});
  // An error object is an empty result, not a failure: the server is usable.
  EXPECT_TRUE(StartServer(error_ws.adapter(), error_ws.dir()).ok());
}

TEST(ServerTest, SilentInitializeTimesOut) {
  FakeWorkspace ws(json{{"initialize", "silent"}});
  auto s = StartServer(ws.adapter(), ws.dir());
  ASSERT_FALSE(s.ok());
  // The name appears twice because Request puts its method before the timeout text and
  // initialize() then wraps that again. The test really waits the 30 s.
  EXPECT_EQ(s.error().text(), "initialize: initialize: timeout after 30s");
  EXPECT_EQ(ws.Received("shutdown").size(), 1u);  // stopped on the way out
}

TEST(ServerTest, MessagesTheReaderMustSkip) {
  for (const char* junk : {"lowercase", "negative", "notjson"}) {
    FakeWorkspace ws(json{{"junk", junk}, {"ask_client", true}});
    ws.Write("a.fake", "TARGET\n");
    auto server = MustStart(ws);
    ASSERT_TRUE(server) << junk;
    // An answer here shows that the reader got past the junk. Had readLoop ended, Request would
    // report the server as exited.
    auto r = server->Request("textDocument/definition", Definition(ws.Path("a.fake")), 5s);
    ASSERT_TRUE(r.ok()) << junk << ": " << r.error().text();
    EXPECT_EQ(json::parse(*r)[0]["uri"], FileURI(ws.Path("a.fake"))) << junk;
    server->Stop();
  }
}

TEST(ServerTest, ErrorObjectGivesEmptyResult) {
  FakeWorkspace ws(json{{"error_for", "textDocument/hover"}});
  auto server = MustStart(ws);
  auto r = server->Request("textDocument/hover", json::object(), 5s);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "");
  r = server->Request("textDocument/references", json::object(), 5s);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "null");
}

TEST(ServerTest, LateAnswerIsDroppedAndTheTimeoutNamed) {
  FakeWorkspace ws(json{{"delay_ms", 700}});
  auto server = MustStart(ws);
  // The wait ends before the fake's 700 ms delay does, and Forget takes id 2 out of pending_.
  // Dispatch then finds no entry for the late answer and drops it.
  auto r = server->Request("textDocument/definition", Definition(ws.Path("a.fake")), 200ms);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "textDocument/definition: timeout after 200ms");
  // The late answer to id 2 must not complete the next request.
  r = server->Request("textDocument/hover", json::object(), 5s);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(*r, "null");
}

TEST(ServerTest, LastDiagnosticsPerURI) {
  FakeWorkspace ws(json{{"diagnostics_twice", true}});
  auto server = MustStart(ws);
  std::string file = ws.Path("d.fake");
  EXPECT_FALSE(server->Diagnostics(FileURI(file)).has_value());
  server->EnsureOpen(file);
  (void)server->Request("textDocument/hover", json::object(), 5s);  // the lists came before this answer
  // Dispatch overwrites the stored list for a URI, so of the two published only the second is
  // left. An empty list is a value, unlike the nullopt seen before the first one.
  EXPECT_EQ(server->Diagnostics(FileURI(file)), "[]");
}

TEST(ServerTest, AnnouncesOnceThenOnlyChanges) {
  FakeWorkspace ws(json{});
  std::string file = ws.Path("e.fake");
  ws.Write("e.fake", "v1\n");
  auto server = MustStart(ws);
  server->EnsureOpen(file);
  server->EnsureOpen(file);
  // The fake is still running, but EnsureOpen pauses 100 ms after sending, which gives it time to
  // log. The second call finds an equal FileStamp and returns before reading the file.
  EXPECT_EQ(ws.Received("textDocument/didOpen").size(), 1u);
  std::this_thread::sleep_for(20ms);  // a distinct modification time
  ws.Write("e.fake", "v1\n");         // same content: nothing sent
  // The new time changes the stamp, so the file is read again; the equal hash then ends the call
  // before the version goes up. That is why the change below is version 2 and not 3.
  server->EnsureOpen(file);
  ws.Write("e.fake", "line\nTARGET v2\n");
  server->EnsureOpen(file);
  auto changes = ws.Received("textDocument/didChange");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]["params"],
            json({{"textDocument", {{"uri", FileURI(file)}, {"version", 2}}},
                  {"contentChanges", json::array({{{"text", "line\nTARGET v2\n"}}})}}));
  auto r = server->Request("textDocument/definition", Definition(file), 5s);
  EXPECT_EQ(json::parse(*r)[0]["range"]["start"]["line"], 1);

  server->EnsureOpen(ws.Path("missing.fake"));
  auto opens = ws.Received("textDocument/didOpen");
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[1]["params"]["textDocument"]["text"], "");
}

TEST(ServerTest, FullPipesBothWaysDoNotStall) {
  // The fake writes 4 MiB of diagnostics before it reads on, while we write
  // an 8 MiB file: each side's pipe fills while the other waits.
  FakeWorkspace ws(json{{"flood_kib", 4096}});
  std::string big(8 << 20, 'x');
  ws.Write("big.fake", big + "\nTARGET\n");
  auto server = MustStart(ws);
  // Works because the reader thread drains the fake's output while this call writes, and because
  // Dispatch takes mu_, not write_mu_. With one shared lock each side would wait for the other
  // until the 30 s write limit.
  server->EnsureOpen(ws.Path("big.fake"));
  auto r = server->Request("textDocument/definition", Definition(ws.Path("big.fake")), 20s);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(json::parse(*r)[0]["range"]["start"]["line"], 1);
}

TEST(ServerTest, DeadServerFailsFastAndSaysSo) {
  FakeWorkspace ws(json{{"die_after_initialized", true}});
  auto server = MustStart(ws);
  for (int i = 0; i < 200 && !server->Exited(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(server->Exited());
  auto r = server->Request("textDocument/definition", json::object(), 30s);
  ASSERT_FALSE(r.ok());
  // Only the start is compared. Once the reader has finished, Request returns the bare text; if
  // just the process end has been seen, the write may fail first and its error is added behind.
  EXPECT_EQ(r.error().text().rfind("textDocument/definition: language server fake exited", 0), 0u)
      << r.error().text();
  server->Notify("anything", std::nullopt);  // dropped silently
}

TEST(ServerTest, RequestInFlightWhenTheServerDies) {
  FakeWorkspace ws(json{{"delay_ms", 3000}});
  auto server = MustStart(ws);
  // Strikes 200 ms in, well before the 3 s delay runs out, so that the request is still waiting
  // for its answer.
  std::thread killer([&] {
    std::this_thread::sleep_for(200ms);
    ::kill(server->Pid(), SIGKILL);
  });
  auto r = server->Request("textDocument/definition", json::object(), 30s);
  // Joined before the ASSERT, which returns on failure: destroying a thread that is still joinable
  // ends the whole test program.
  killer.join();
  ASSERT_FALSE(r.ok());
  // The message was already written, so readLoop completes the orphaned request itself and nothing
  // is added behind the text.
  EXPECT_EQ(r.error().text(), "textDocument/definition: language server fake exited");
}

TEST(ServerTest, StopKillsAServerThatIgnoresShutdown) {
  FakeWorkspace ws(json{{"ignore_shutdown", true}});
  auto server = MustStart(ws);
  pid_t pid = server->Pid();
  auto start = std::chrono::steady_clock::now();
  server->Stop();
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 9s);  // 5 s for "shutdown", 5 s before the kill
  // Signal 0 only probes. A process killed but not yet waited for would still be found, so the
  // failure shows that Stop reaped it too.
  EXPECT_NE(::kill(pid, 0), 0);  // gone and reaped
  EXPECT_EQ(ws.Received("exit").size(), 1u);
}

}  // namespace
}  // namespace lsp
