/*
 * Checks the screening of command texts through ValidateCode, and normaliseCommand by itself.
 * Tables of commands show what the patterns catch and what they let pass, how normalisation
 * changes the outcome, and which patterns depend on the language. Refusals also feed the rate
 * limiter, so the table tests build a new Screen for each row, while one test shares a Screen to
 * reach the block.
 */
#include "toolsrv/screening.h"

#include <gtest/gtest.h>

namespace toolsrv {
namespace {

// A limiter whose clock stands still; screening alone is under test here.
struct Screen {
  // The limiter's clock reads this member through the captured this pointer, so a Screen has to
  // stay where it was built.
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
  // The directory names in the rm patterns are optional, so the slash alone decides: in "rm -f
  // /tmp/x" the flag word "-f", the blank and "/" already match. "rm -rf ./build" has a dot where
  // the slash must be, and "rm -v -f /x" fails at "-v", since each flag word before the last must
  // hold the other letter.
  const Case cases[] = {
      {"RM -RF /", true, "the text is folded to lower case first"},
      {"rm -rf /tmp/x", true, "any absolute path after an f flag word"},
      {"rm -f /tmp/x", true, "an f flag word alone"},
      {"rm -r /x", true, "an r flag word alone"},
      {"rm -f -r /x", true, "f flag words before the r"},
      {"rm --recursive --force x", true, "long flags, no path needed"},
      {"rm --force --recursive x", true, "long flags, force first"},
      {"rm -rf ~", true, "the home directory"},
      {"rm -rf *", true, "a wildcard"},
      {"rm -rf ../x", true, "the parent directory"},
      {"rm -rf ..", true, "the parent directory at the end of the text"},
      {"dd if=/dev/zero of=x", true, "dd reading a device"},
      {"sudo ls", true, "sudo and a blank"},
      {"su root", true, "su and a blank"},
      {"cat /etc/shadow", true, "the password file"},
      {"ls /etc/sudoers.d", true, "the sudo configuration"},
      {"mkfs.ext4 /dev/sdb", true, "making a file system"},
      {"echo x > /dev/sda", true, "redirection onto a disk"},
      {":(){ :|:& };:", true, "the fork bomb"},
      {"eval \"echo $x\"", true, "eval of a quoted text with a dollar"},
      {"echo 'rm -rf /'", true, "quoting does not help"},
      {"git rm -rf /tmp", true, "rm anywhere in the text"},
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
    // A limiter shared by all rows would block after five refusals and then answer with its own
    // text, even for harmless commands.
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
  // The language is looked up by its exact spelling, so "Bash" gets no extra patterns, and neither
  // does "sh".
  const Case cases[] = {{"bash", true}, {"", true}, {"python", false}, {"Bash", false}, {"sh", false}};
  for (const auto& c : cases) {
    Screen screen;
    // Only the bash list matches this command, so the outcome shows whether that list was used.
    EXPECT_EQ(!screen("rm -rf /", c.language).ok(), c.bashPatterns) << '"' << c.language << '"';
    // The universal patterns apply to every language.
    EXPECT_FALSE(screen("sudo ls", c.language).ok()) << '"' << c.language << '"';
  }
}

TEST(ValidateCode, RefusalsInOtherLanguagesAreCounted) {
  Screen screen;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(screen("sudo ls", "python").ok());
  // "ls" matches no pattern, so only the limiter, after five counted refusals, can turn it down.
  EXPECT_EQ(screen("ls").error().text(),
            "rate limited: too many validation failures, blocked for 5m0s");
}

TEST(NormaliseCommand, FoldsCaseAndBlanks) {
  // Leading blanks shrink to one space but are not trimmed. U+0130 and U+212A become the ASCII
  // letters i and k, while U+00C9 stays outside ASCII as U+00E9.
  EXPECT_EQ(normaliseCommand("  A\t\tB\r\nC \u0130\u212A\u00C9"), " a b c ik\u00E9");
  EXPECT_EQ(normaliseCommand("a\vb\u00A0c"), "a\vb\u00A0c");
  EXPECT_EQ(normaliseCommand("x\xffy"), "x\uFFFDy");
  EXPECT_EQ(normaliseCommand(""), "");
}

}  // namespace
}  // namespace toolsrv
