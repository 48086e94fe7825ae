/*
 * Fixes the exact bytes of the bridge's JSON lines and what decoding accepts. Encoding is compared
 * as whole strings, covering member order, omitted members and escaping; decoding is checked field
 * by field and by its error texts. A last group shows how a null result differs from an absent
 * one.
 */
#include "tools/lsp/bridge_wire.h"

#include <gtest/gtest.h>

namespace lsp {
namespace {

TEST(BridgeWireTest, RequestMembersInOrderEmptyOnesLeftOut) {
  BridgeRequest req{"definition", "/p/a.go", 9, 4, "", "", false, ""};
  EXPECT_EQ(EncodeRequest(req), R"({"method":"definition","file":"/p/a.go","line":9,"col":4})" "\n");
  req = {"rename", "/p/<a>.go", 0, 0, "N", "q", true, "/p"};
  EXPECT_EQ(EncodeRequest(req),
            R"({"method":"rename","file":"/p/\u003ca\u003e.go","line":0,"col":0,"new_name":"N","query":"q","workspace":true,"cwd":"/p"})"
            "\n");
  auto back = DecodeRequest(EncodeRequest(req));
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_EQ(back->File, "/p/<a>.go");
  EXPECT_EQ(back->Cwd, "/p");
}

TEST(BridgeWireTest, DecodeRequest) {
  // A null leaves the field at its default, so Col stays 0; the unknown "extra" is skipped
  // whatever its type.
  auto req = DecodeRequest(R"({"METHOD":"hover","File":"/a.go","line":3,"col":null,"extra":[1],"Workspace":true})");
  ASSERT_TRUE(req.ok()) << req.error().text();
  EXPECT_EQ(req->Method, "hover");
  EXPECT_EQ(req->File, "/a.go");
  EXPECT_EQ(req->Line, 3);
  EXPECT_EQ(req->Col, 0);
  EXPECT_TRUE(req->Workspace);
  struct Case {
    const char* json;
    const char* error;
  } bad[] = {
      {R"({"file":"/a.go","line":"9"})", "json: cannot unmarshal string into field \"line\" of type integer"},
      {R"({"col":1.5})", "json: cannot unmarshal number 1.5 into field \"col\" of type integer"},
      {R"({"workspace":"yes"})", "json: cannot unmarshal string into field \"workspace\" of type bool"},
      {"[]", "json: cannot unmarshal array into value of type object"},
  };
  for (const Case& c : bad) {
    auto got = DecodeRequest(c.json);
    // Must stop the test on success, since there would be no error text to read.
    ASSERT_FALSE(got.ok()) << c.json;
    EXPECT_EQ(got.error().text(), c.error);
  }
}

TEST(BridgeWireTest, Responses) {
  struct Case {
    BridgeResponse resp;
    const char* wire;
  } cases[] = {
      {{{"null"}, ""}, "{\"result\":null}\n"},
      // The result goes out compact, as every value on the wire.
      {{{"[ {\"a\" : 1} ]"}, ""}, "{\"result\":[{\"a\":1}]}\n"},
      {{{}, ""}, "{}\n"},
      {{{}, "no adapter for file: /x \"y\""}, "{\"error\":\"no adapter for file: /x \\\"y\\\"\"}\n"},
      {{{"[1,"}, ""}, "{\"error\":\"invalid result: unexpected end of JSON input\"}\n"},
  };
  // The last row's result is broken JSON: the answer carries an error in its place, so the line
  // sent remains valid JSON.
  for (const Case& c : cases) EXPECT_EQ(EncodeResponse(c.resp), c.wire) << c.resp.Result.text;

  auto r = DecodeResponse(R"({"result":[ 1, 2 ],"error":""})");
  ASSERT_TRUE(r.ok());
  // Decoding keeps the result's original text, spaces included; only encoding compacts it.
  EXPECT_EQ(r->Result.text, "[ 1, 2 ]");
  r = DecodeResponse(R"({"result":null})");
  EXPECT_EQ(r->Result.text, "null");
  r = DecodeResponse("{}");
  // An absent result is empty, whereas an explicit null is kept as the text "null".
  EXPECT_TRUE(r->Result.empty());
  EXPECT_EQ(r->Error, "");
  EXPECT_FALSE(DecodeResponse(R"({"error":7})").ok());
}

}  // namespace
}  // namespace lsp
