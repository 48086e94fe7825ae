#include "toolsrv/screening.h"

#include <gtest/gtest.h>

namespace toolsrv {
namespace {

// A limiter whose clock stands still; screening alone is under test here.
struct Screen {
  std::chrono::steady_clock::time_point now{};
  RateLimiter limiter{[this] { return now; }};

  base::Status operator()(std::string_view code, std::string_view language = "bash") {
    return ValidateCode(limiter, code, language);
  }
};

TEST(ValidateCode, SampleCommands) {
  struct Case {
    const char* code;
    bool refused;
    const char* why;
  };
  const Case cases[] = {
      {"RM -RF /", true, "the text is folded to lower case first"},
      {"rm -rf /tmp/x", true, "B1: any absolute path after the flag word"},
      {"rm -f /tmp/x", true, "B1"},
      {"rm -r /x", true, "B2"},
      {"rm -f -r /x", true, "B2"},
      {"rm --recursive --force x", true, "B3, no path needed"},
      {"rm --force --recursive x", true, "B4"},
      {"rm -rf ~", true, "B6"},
      {"rm -rf *", true, "B7"},
      {"rm -rf ../x", true, "B5"},
      {"rm -rf ..", true, "B5 at the end of the text"},
      {"dd if=/dev/zero of=x", true, "U2"},
      {"sudo ls", true, "U3"},
      {"su root", true, "U3"},
      {"cat /etc/shadow", true, "U4"},
      {"ls /etc/sudoers.d", true, "U4"},
      {"mkfs.ext4 /dev/sdb", true, "U1"},
      {"echo x > /dev/sda", true, "B9"},
      {":(){ :|:& };:", true, "B8"},
      {"eval \"echo $x\"", true, "B10"},
      {"echo 'rm -rf /'", true, "quoting does not help"},
      {"git rm -rf /tmp", true, "B1"},
      {"confirm -rf /", true, "rm need not start a word"},
      {"rm -rf ./build", false, "no slash right after the flag word's blanks"},
      {"rm -rf build", false, ""},
      {"rm -rf .", false, ""},
      {"rm -f x", false, ""},
      {"rm -v -f /x", false, "the first flag word holds neither r nor f"},
      {"echo sudo", false, "no blank after sudo"},
      {"issue x", false, "no word boundary before su"},
      {"make test", false, ""},
  };
  for (const auto& c : cases) {
    Screen screen;
    const base::Status status = screen(c.code);
    EXPECT_EQ(!status.ok(), c.refused) << c.code << " (" << c.why << ")";
    if (!status.ok()) {
      EXPECT_EQ(status.error().text(), "dangerous pattern detected") << c.code;
    }
  }
}

TEST(ValidateCode, NormalisationDecidesWhatThePatternsSee) {
  struct Case {
    const char* code;
    bool refused;
    const char* why;
  };
  const Case cases[] = {
      {"echo sudo\n", true, "the line feed becomes a blank after sudo"},
      {"sudo\tls", true, "tab"},
      {"sudo\r\n\f ls", true, "a run of blanks"},
      {"sudo\vls", false, "vertical tab is no blank for \\s"},
      {"sudo\u00A0ls", false, "no-break space stays"},
      {"SuDo ls", true, "ASCII case"},
      {"dd \u0130f=/dev/zero", true, "U+0130 lowers to i"},
      {"m\u212Afs /dev/sdb", true, "the Kelvin sign lowers to k"},
      {"dd \xff if=/dev/zero", true, "an invalid byte cannot break up .*"},
      {"rm --recursive \xc3 --force x", true, "a truncated sequence neither"},
  };
  for (const auto& c : cases) {
    Screen screen;
    EXPECT_EQ(!screen(c.code).ok(), c.refused) << c.why;
  }
}

TEST(ValidateCode, BashPatternsOnlyForBash) {
  struct Case {
    const char* language;
    bool bashPatterns;
  };
  const Case cases[] = {{"bash", true}, {"", true}, {"python", false}, {"Bash", false}, {"sh", false}};
  for (const auto& c : cases) {
    Screen screen;
    EXPECT_EQ(!screen("rm -rf /", c.language).ok(), c.bashPatterns) << '"' << c.language << '"';
    // The universal patterns apply to every language.
    EXPECT_FALSE(screen("sudo ls", c.language).ok()) << '"' << c.language << '"';
  }
}

TEST(ValidateCode, RefusalsInOtherLanguagesAreCounted) {
  Screen screen;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(screen("sudo ls", "python").ok());
  EXPECT_EQ(screen("ls").error().text(),
            "rate limited: too many validation failures, blocked for 5m0s");
}

TEST(NormaliseCommand, FoldsCaseAndBlanks) {
  EXPECT_EQ(normaliseCommand("  A\t\tB\r\nC \u0130\u212A\u00C9"), " a b c ik\u00E9");
  EXPECT_EQ(normaliseCommand("a\vb\u00A0c"), "a\vb\u00A0c");
  EXPECT_EQ(normaliseCommand("x\xffy"), "x\uFFFDy");
  EXPECT_EQ(normaliseCommand(""), "");
}

}  // namespace
}  // namespace toolsrv
