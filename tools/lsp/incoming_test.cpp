/*
 * Checks where a server message ends up, using one table of bodies with the text expected for
 * each. Route runs the real decoders and flattens their outcome into a string, so a single
 * comparison covers the kind of message, its id or uri, and the raw text.
 */
#include "tools/lsp/incoming.h"

#include <gtest/gtest.h>

namespace lsp {
namespace {

// What the session makes of one body: "answer <id> <result>",
// "diagnostics <uri> <list>" or "dropped".
std::string Route(std::string_view body) {
  Incoming msg = DecodeIncoming(body);
  // The order matters little to the outcome, since an answer has no method and diagnostics need
  // one, but AnswerOf moves the result text out of msg.
  if (auto answer = AnswerOf(msg)) return "answer " + std::to_string(answer->id) + " " + answer->result;
  if (auto d = DiagnosticsOf(msg)) return "diagnostics " + d->Uri + " " + d->Diagnostics.text;
  return "dropped";
}

TEST(IncomingTest, Routing) {
  // Results are compared as raw text, so "[1, 2]" must keep its space. A method of 7 is not text
  // and reads as none, which makes that message an answer.
  struct Case {
    const char* body;
    const char* want;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":3,"result":[1, 2]})", "answer 3 [1, 2]"},
      {R"({"id":3,"result":null})", "answer 3 null"},
      {R"({"id":3})", "answer 3 "},
      {R"({"id":3,"error":{"code":-32601,"message":"no"},"result":5})", "answer 3 "},
      {R"({"id":3,"error":null,"result":5})", "answer 3 5"},
      {R"({"ID":4,"Result":true})", "answer 4 true"},
      {R"({"id":"4","result":1})", "answer 0 1"},
      {R"({"id":1.5,"result":1})", "answer 0 1"},
      {R"({"id":6,"method":7,"result":1})", "answer 6 1"},
      {R"({"id":null,"result":1})", "dropped"},
      {R"({"id":5,"method":"workspace/configuration","params":{}})", "dropped"},
      {R"({"method":"window/logMessage","params":{"type":3,"message":"hi"}})", "dropped"},
      {R"({"method":"textDocument/publishDiagnostics","params":{"uri":"file:///a","diagnostics":[ ]}})",
       "diagnostics file:///a [ ]"},
      {R"({"method":"textDocument/publishDiagnostics","params":{"uri":"u"}})", "diagnostics u "},
      {R"({"method":"textDocument/publishDiagnostics","params":{"uri":5,"diagnostics":[]}})", "dropped"},
      {R"({"method":"textDocument/publishDiagnostics","params":null})", "dropped"},
      {"[1]", "dropped"},
      {"not json", "dropped"},
      {R"({"id":1,)", "dropped"},
  };
  for (const Case& c : cases) EXPECT_EQ(Route(c.body), c.want) << c.body;
}

}  // namespace
}  // namespace lsp
