/*
 * Tests the Server's settings and its dispatching, along with two helpers: the output stream
 * carried by a Context and the lookup of the tools directory. Servers are built with New and given
 * small lambda handlers or hooks that record what they see. Tests that depend on environment
 * variables set them through ScopedEnv.
 */
#include "toolsrv/server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "toolsrv/output_stream.h"
#include "toolsrv/tools_path.h"

namespace toolsrv {
namespace {

using base::Context;

using test_support::ScopedEnv;

TEST(Server, OptionsRunInOrder) {
  std::vector<std::string> order;
  // The middle option looks at the Server while New is still running: it finds Yolo set only if
  // WithYolo was applied before it.
  auto s = New("/w", {WithYolo(), [&](Server& srv) { order.push_back(srv.Yolo ? "yolo seen" : "no yolo"); },
                      WithStrict()});
  EXPECT_TRUE(s->Yolo);
  EXPECT_TRUE(s->Strict);
  EXPECT_EQ(order, std::vector<std::string>{"yolo seen"});
  EXPECT_EQ(s->CWD(), "/w");
  auto plain = New("");
  EXPECT_FALSE(plain->Yolo);
  EXPECT_FALSE(plain->Strict);
}

TEST(Server, SetCWDExpandsHomeAndChecksNothing) {
  // A fixed HOME makes the expanded paths the same for whoever runs the test.
  ScopedEnv home("HOME", "/home/u");
  auto s = New("/start");
  struct Case {
    // Only "~" alone or before a slash is expanded, so "~bob" stays as written; the missing
    // directory is accepted as well.
    std::string dir, want;
  } cases[] = {{"~", "/home/u"}, {"~/proj", "/home/u/proj"}, {"", ""}, {"/no/such/dir", "/no/such/dir"}, {"~bob", "~bob"}};
  for (const auto& c : cases) {
    s->SetCWD(c.dir);
    EXPECT_EQ(s->CWD(), c.want);
  }
}

TEST(Server, SetEnvKeepsTheLastValueAndEmptyValues) {
  auto s = New(".");
  std::vector<std::pair<std::string, std::string>> seen;
  s->OnEnvSet = [&](const std::string& k, const std::string& v) {
    // Runs after the lock is released: reading the map again must not block.
    EXPECT_EQ(s->EnvExtra().at(k), v);
    seen.emplace_back(k, v);
  };
  EXPECT_TRUE(s->EnvExtra().empty());
  s->SetEnv("A", "1");
  s->SetEnv("A", "2");
  s->SetEnv("B", "");
  EXPECT_EQ(s->EnvExtra(), (std::map<std::string, std::string>{{"A", "2"}, {"B", ""}}));
  // Three calls for two keys: the hook also runs when a value is replaced.
  EXPECT_EQ(seen.size(), 3u);
}

TEST(Server, SetAllowToolsReplacesTheWholeList) {
  auto s = New(".");
  EXPECT_FALSE(s->AllowTools().has_value());
  // The repeated "a" collapses, because the list is kept as a set.
  s->SetAllowTools({"a", "b", "a"});
  EXPECT_EQ(s->AllowTools(), (std::set<std::string>{"a", "b"}));
  s->SetAllowTools({});
  // An empty list removes the allow list altogether, which is not the same as a list that holds
  // nothing.
  EXPECT_FALSE(s->AllowTools().has_value());
}

TEST(Server, DispatchOfAnUnknownName) {
  auto s = New(".");
  int pre = 0;
  s->OnPreDispatch = [&] { ++pre; };
  for (std::string name : {"nope", "", "Ping"}) {
    // The same failure has two forms: Dispatch returns an error, while CallTool succeeds with a
    // tool result marked "isError".
    auto r = s->Dispatch(Context::Background(), name, "{}");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "unknown tool: " + name);
    auto tool = s->CallTool(Context::Background(), name, "{}");
    ASSERT_TRUE(tool.ok());
    EXPECT_EQ(*tool, R"({"content":[{"text":"unknown tool: )" + name + R"(","type":"text"}],"isError":true})");
  }
  // Three names, each sent once straight to Dispatch and once through CallTool. The hook counts
  // all six because it runs before the name is looked up.
  EXPECT_EQ(pre, 6);
}

TEST(Server, CallToolWrapsTextUnlessItIsAToolResult) {
  struct Case {
    // The first two rows must come back byte for byte, odd spacing included, so the text is not
    // encoded again. The others are wrapped: "Content" has the wrong case, an array is no object,
    // and the cut-off object does not parse.
    std::string text, want;
  } cases[] = {
      {R"({ "content" : [] , "x":1 })", R"({ "content" : [] , "x":1 })"},
      {R"({"content": null})", R"({"content": null})"},
      {R"({"Content": []})", R"({"content":[{"text":"{\"Content\": []}","type":"text"}]})"},
      {R"([{"content": 1}])", R"({"content":[{"text":"[{\"content\": 1}]","type":"text"}]})"},
      {R"({"other": 1})", R"({"content":[{"text":"{\"other\": 1}","type":"text"}]})"},
      {"plain <text>", R"({"content":[{"text":"plain \u003ctext\u003e","type":"text"}]})"},
      {R"({"content": [)", R"({"content":[{"text":"{\"content\": [","type":"text"}]})"},
      {"", R"({"content":[{"text":"","type":"text"}]})"},
  };
  for (const auto& c : cases) {
    auto s = New(".", {WithBuiltin("echo", [&](const Context&, Server&, std::string_view args) {
                         // "ARGS" is not valid JSON, which shows that the arguments reach the
                         // handler without being parsed.
                         EXPECT_EQ(args, "ARGS");
                         return base::Result<std::string>(c.text);
                       })});
    auto r = s->CallTool(Context::Background(), "echo", "ARGS");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, c.want) << c.text;
  }
  auto failing = New(".", {WithBuiltin("fail", [](const Context&, Server&, std::string_view) {
                             return base::Result<std::string>(base::Error("boom & bust"));
                           })});
  EXPECT_EQ(*failing->CallTool(Context::Background(), "fail", ""),
            R"({"content":[{"text":"boom \u0026 bust","type":"text"}],"isError":true})");
}

TEST(OutputStream, NearestFunctionWins) {
  std::string got;
  Context bare = Context::Background();
  EXPECT_FALSE(StreamFunc(bare));
  Context outer = WithOutputStream(bare, [&](std::string_view c) { got += "outer:" + std::string(c); });
  Context inner = WithOutputStream(outer, [&](std::string_view c) { got += "inner:" + std::string(c); });
  // A token derived from inner still finds inner's function. The hour is long enough for the
  // timeout to stay out of the test.
  auto [derived, cancel] = base::WithTimeout(inner, std::chrono::hours(1));
  StreamFunc(derived)("a");
  // Wrapping outer in inner did not change outer, so this call reaches its own function and
  // "outer:b" follows "inner:a".
  StreamFunc(outer)("b");
  EXPECT_EQ(got, "inner:aouter:b");
  // Cancellation passes through the carrying token.
  auto [parent, cancel_parent] = base::WithCancel(bare);
  Context carried = WithOutputStream(parent, [](std::string_view) {});
  cancel_parent();
  EXPECT_TRUE(carried.Done());
  cancel();
}

TEST(ToolsPath, Table) {
  struct Case {
    const char* tools;
    const char* cfg;
    std::string want;
  } cases[] = {
      {"/t", "/c", "/t"},
      {"/t1:/t2", "/c", "/t1"},
      {"~/t", "/c", "~/t"},
      {":/t2", "/c", ""},
      {"", "/c", "/c/tools"},
      {nullptr, "/c", "/c/tools"},
  };
  for (const auto& c : cases) {
    ScopedEnv tools("PELKO_TOOLS_PATH", c.tools);
    ScopedEnv cfg("PELKO_CFG_PATH", c.cfg);
    EXPECT_EQ(ToolsPath(), c.want) << (c.tools ? c.tools : "(unset)");
  }
  // With both variables unset, the path is built from HOME.
  ScopedEnv tools("PELKO_TOOLS_PATH", nullptr);
  ScopedEnv cfg("PELKO_CFG_PATH", nullptr);
  ScopedEnv home("HOME", "/home/u");
  EXPECT_EQ(ToolsPath(), "/home/u/.config/pelko/tools");
}

}  // namespace
}  // namespace toolsrv
