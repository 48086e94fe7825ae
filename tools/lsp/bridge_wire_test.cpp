#include "tools/lsp/bridge_wire.h"

#include <gtest/gtest.h>

namespace lsp {
namespace {

TEST(BridgeWireTest, RequestMembersInOrderEmptyOnesLeftOut) {
  BridgeRequest req{"definition", "/p/a.go", 9, 4, "", "", false, ""};
  EXPECT_EQ(EncodeRequest(req), R"({"method":"definition","file":"/p/a.go","line":9,"col":4})" "\n");
  req = {"rename", "/p/a.go", 0, 0, "N", "q", true, "/p"};
  EXPECT_EQ(EncodeRequest(req),
            R"({"method":"rename","file":"/p/a.go","line":0,"col":0,"new_name":"N","query":"q","workspace":true,"cwd":"/p"})"
            "\n");
}

TEST(BridgeWireTest, DecodeRequest) {
  auto req = DecodeRequest(R"({"METHOD":"hover","File":"/a.go","line":3,"col":null,"extra":[1],"Workspace":true})");
  ASSERT_TRUE(req.ok()) << req.error().text();
  EXPECT_EQ(req->Method, "hover");
  EXPECT_EQ(req->File, "/a.go");
  EXPECT_EQ(req->Line, 3);
  EXPECT_EQ(req->Col, 0);
  EXPECT_TRUE(req->Workspace);
  auto bad = DecodeRequest(R"({"file":"/a.go","line":"9"})");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "json: cannot unmarshal string into field \"line\" of type integer");
  EXPECT_FALSE(DecodeRequest("[]").ok());
}

TEST(BridgeWireTest, Responses) {
  EXPECT_EQ(EncodeResponse({"null", ""}), "{\"result\":null}\n");
  EXPECT_EQ(EncodeResponse({"[ {\"a\" : 1} ]", ""}), "{\"result\":[ {\"a\" : 1} ]}\n");
  EXPECT_EQ(EncodeResponse({"", ""}), "{}\n");
  EXPECT_EQ(EncodeResponse({"", "no adapter for file: /x \"y\""}),
            "{\"error\":\"no adapter for file: /x \\\"y\\\"\"}\n");
  auto r = DecodeResponse(R"({"result":[ 1, 2 ],"error":""})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->Result, "[ 1, 2 ]");
  r = DecodeResponse(R"({"result":null})");
  EXPECT_EQ(r->Result, "null");
  r = DecodeResponse("{}");
  EXPECT_EQ(r->Result, "");
  EXPECT_EQ(r->Error, "");
}

}  // namespace
}  // namespace lsp
