/*
 * Checks a meta file's way from text to effective settings. The parse tests give JSON text to
 * ParseMetaFile, and the Resolve table parses each case and resolves it against a made-up host, so
 * its results don't depend on the machine. The load tests write real files into the fixture's
 * tools directory and read them back through LoadMetaFile.
 */
#include "toolsrv/meta_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"
#include "tests/support/tools_dir.h"

namespace toolsrv {
namespace {

// A host where only "env" conditions on ON can hold.
HostFacts HostWithOn() {
  // These lambdas stand in for the real environment, file system and program lookup. A variable
  // other than ON reads as an empty string, which is how the table gets an env condition that
  // fails.
  return HostFacts{
      .os = "linux",
      .arch = "amd64",
      .getenv = [](const std::string& n) { return n == "ON" ? std::string("1") : std::string(); },
      .exists = [](const std::string&) { return false; },
      .lookPath = [](const std::string&) { return std::optional<std::string>(); },
  };
}

MetaFile MustParse(std::string_view text) {
  auto m = ParseMetaFile(text);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so can't be used in a
  // function that returns one. After a failed parse the caller gets an empty record and its own
  // checks go on.
  EXPECT_TRUE(m.ok()) << (m.ok() ? "" : m.error().text());
  return m.ok() ? *m : MetaFile{};
}

TEST(ParseMetaFile, KeysMatchRegardlessOfCaseAndArgsStayRaw) {
  MetaFile m = MustParse(R"({
    "DESCRIPTION": "d", "Prompt": "p", "TIER": "warm", "readonly": true,
    "CMD": "run", "Sudo": true, "unknown": [1, 2],
    "ARGS": {"z": 1, "a": {"type": "string"}},
    "Variants": [{"MATCH": {"os": "linux"}, "Tier": "hot", "ReadOnly": true}]
  })");
  EXPECT_EQ(m.description, "d");
  EXPECT_EQ(m.prompt, "p");
  EXPECT_EQ(m.tier, "warm");
  EXPECT_TRUE(m.readOnly);
  EXPECT_EQ(m.cmd, "run");
  EXPECT_TRUE(m.sudo);
  // The author's text is kept as written.
  EXPECT_EQ(m.args.text, R"({"z": 1, "a": {"type": "string"}})");
  // ASSERT ends the test on a wrong count, since the lines below index element 0.
  ASSERT_EQ(m.variants.size(), 1u);
  EXPECT_EQ(m.variants[0].tier, "hot");
  EXPECT_TRUE(m.variants[0].readOnly);
  EXPECT_EQ(m.variants[0].match.count("os"), 1u);
}

TEST(ParseMetaFile, Errors) {
  const char* bad[] = {
      "{",                                  // not JSON
      "[]",                                 // not an object
      R"({"description": 5})",              // wrong kind
      R"({"readOnly": "yes"})",             // a text where a boolean belongs
      R"({"variants": {}})",                // not a list
      R"({"variants": [{"match": "os"}]})", // match not an object
      R"({} {})",                           // trailing value
  };
  for (const char* text : bad) EXPECT_FALSE(ParseMetaFile(text).ok()) << text;
  // null values leave fields empty, and a null document is an empty meta file.
  EXPECT_EQ(MustParse(R"({"description": null, "args": null})").args.text, "null");
  // MustParse also fails the test if the parse reports an error, so this checks that null is
  // accepted as well as what it yields.
  EXPECT_TRUE(MustParse("null").description.empty());
}

TEST(Resolve, Table) {
  struct Case {
    const char* name;
    const char* meta;
    // False where no variant holds; want is then left empty and isn't compared.
    bool resolves;
    MetaFile want;  // compared when it resolves
  };
  // In "first matching variant wins", the variant on OFF is skipped, the one on ON holds and sets
  // cmd to "two", and the third is not reached, although without a match it would hold on any
  // host.
  const Case cases[] = {
      {"no variants: itself", R"({"description":"d","cmd":"c","sudo":true,"args":[1]})", true,
       {.description = "d", .args = {"[1]"}, .cmd = "c", .sudo = true}},
      {"a variant setting only tier keeps the rest",
       R"({"description":"d","cmd":"c","sudo":true,"tier":"hot",
           "variants":[{"match":{"env":"ON"},"tier":"warm"}]})",
       true, {.description = "d", .tier = "warm", .cmd = "c", .sudo = true}},
      {"a variant can't turn readOnly or sudo off",
       R"({"readOnly":true,"sudo":true,"variants":[{"readOnly":false,"sudo":false}]})", true,
       {.readOnly = true, .sudo = true}},
      {"a variant turns readOnly and sudo on",
       R"({"variants":[{"match":{"env":"ON"},"readOnly":true,"sudo":true}]})", true,
       {.readOnly = true, .sudo = true}},
      {"empty texts of a variant don't replace",
       R"({"description":"d","prompt":"p","cmd":"c","variants":[{"description":"","cmd":""}]})",
       true, {.description = "d", .prompt = "p", .cmd = "c"}},
      {"args replaced when the variant has the key, even null",
       R"({"args":{"a":1},"variants":[{"args":null}]})", true, {.args = {"null"}}},
      {"args kept when the variant lacks the key",
       R"({"args":{"a":1},"variants":[{"prompt":"v"}]})", true, {.prompt = "v", .args = {R"({"a":1})"}}},
      {"first matching variant wins",
       R"({"variants":[{"match":{"env":"OFF"},"cmd":"one"},{"match":{"env":"ON"},"cmd":"two"},
                       {"cmd":"three"}]})",
       true, {.cmd = "two"}},
      {"no matching variant: absent, top-level cmd and sudo included",
       R"({"cmd":"c","sudo":true,"variants":[{"match":{"os":"plan9"},"cmd":"x"}]})", false, {}},
  };
  const HostFacts host = HostWithOn();
  for (const Case& c : cases) {
    // Resolve returns a record of its own, so the result outlives the temporary that MustParse
    // returns.
    std::optional<MetaFile> got = MustParse(c.meta).Resolve(host);
    ASSERT_EQ(got.has_value(), c.resolves) << c.name;
    // The check above has passed, so an empty result here is the expected one and has no fields to
    // compare.
    if (!got) continue;
    EXPECT_EQ(got->description, c.want.description) << c.name;
    EXPECT_EQ(got->prompt, c.want.prompt) << c.name;
    EXPECT_EQ(got->args, c.want.args) << c.name;
    EXPECT_EQ(got->tier, c.want.tier) << c.name;
    EXPECT_EQ(got->readOnly, c.want.readOnly) << c.name;
    EXPECT_EQ(got->cmd, c.want.cmd) << c.name;
    EXPECT_EQ(got->sudo, c.want.sudo) << c.name;
    EXPECT_TRUE(got->variants.empty()) << c.name;
  }
}

using LoadMetaFileTest = test_support::ToolsDirTest;

TEST_F(LoadMetaFileTest, ReadsTheToolsDirectoryOnly) {
  tools_.Write("t.meta", R"({"tier":"warm"})");
  auto got = LoadMetaFile("t");
  // The outer result tells whether loading failed, the inner optional whether a file was found.
  ASSERT_TRUE(got.ok());
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ((*got)->tier, "warm");

  // A meta file outside the tools directory is never reached by name.
  test_support::TempDir outside;
  outside.Write("x.meta", R"({"tier":"warm"})");
  // When both directories share a parent, this name leads to a file that exists. A missing file
  // would give the same empty result and prove nothing about the refusal; sub/y.meta is written
  // for the same reason.
  std::string escape = "../" + std::filesystem::path(outside.path()).filename().string() + "/x";
  tools_.Write("sub/y.meta", "{}");
  // "a..b" leads to no parent directory, yet it is refused because two dots are looked for
  // anywhere in the name. The last name needs its explicit length of 2: without it the string
  // would end at the NUL and become plain "t", whose meta file exists.
  for (const std::string& name : {escape, std::string("sub/y"), std::string("a..b"),
                                  std::string("t\0", 2)}) {
    auto none = LoadMetaFile(name);
    ASSERT_TRUE(none.ok()) << name;
    EXPECT_FALSE(none->has_value()) << name;
  }
}

TEST_F(LoadMetaFileTest, MissingIsNothingAndFaultsAreErrors) {
  auto missing = LoadMetaFile("absent");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());

  // The text ends after the colon, so the file opens and reads well but doesn't parse.
  tools_.Write("broken.meta", R"({"tier":)");
  EXPECT_FALSE(LoadMetaFile("broken").ok());

  // On Linux a directory can be opened for reading, and it is the read that fails. The fault must
  // then be reported with the path, not taken for a missing file.
  tools_.Mkdir("dir.meta");
  auto dir = LoadMetaFile("dir");
  ASSERT_FALSE(dir.ok());
  EXPECT_NE(dir.error().text().find("dir.meta"), std::string::npos) << dir.error().text();
}

TEST_F(LoadMetaFileTest, FreshRecordPerCall) {
  tools_.Write("t.meta", R"({"tier":"warm"})");
  auto first = LoadMetaFile("t");
  tools_.Write("t.meta", R"({"tier":"cold"})");
  // The second call has to read the file again, and the first record must keep "warm" after the
  // rewrite, so neither a cache nor shared storage would pass.
  auto second = LoadMetaFile("t");
  ASSERT_TRUE(first.ok() && second.ok() && first->has_value() && second->has_value());
  EXPECT_EQ((*first)->tier, "warm");
  EXPECT_EQ((*second)->tier, "cold");
}

}  // namespace
}  // namespace toolsrv
