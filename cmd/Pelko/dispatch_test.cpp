/*
 * Checks how window events are classified and matched to commands. One table pins which c2 letters
 * count as an execution or a look. The other passes texts to findCommand and then runs the command
 * it returns; each handler records its own name, so the test sees which entry was chosen and not
 * merely that one was.
 */
#include "cmd/Pelko/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelko {
namespace {

acme::Event event(char c2, std::string text) {
  acme::Event e;
  e.c1 = 'M';
  e.c2 = c2;
  e.text = std::move(text);
  return e;
}

TEST(Dispatch, EventKinds) {
  struct Case {
    char c2;
    bool execution, look;
  } cases[] = {
      {'X', true, false}, {'x', true, false}, {'L', false, true}, {'l', false, true},
      {'I', false, false}, {'D', false, false}, {'i', false, false}, {'d', false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isExecution(event(c.c2, "")), c.execution) << c.c2;
    EXPECT_EQ(isLook(event(c.c2, "")), c.look) << c.c2;
  }
}

TEST(Dispatch, TrimmedExactNames) {
  std::vector<std::string> ran;
  const Command table[] = {
      {"Stop", [&](const acme::Event&) { ran.push_back("Stop"); }},
      {"Nudge", [&](const acme::Event&) { ran.push_back("Nudge"); }},
  };
  struct Case {
    std::string text;
    const char* want;  // nullptr: no command
  } cases[] = {
      {"Stop", "Stop"}, {" Stop\n", "Stop"}, {"\tNudge ", "Nudge"},
      {"stop", nullptr}, {"Stopp", nullptr}, {"Stop now", nullptr}, {"", nullptr},
  };
  for (const Case& c : cases) {
    const Command* got = findCommand(table, event('x', c.text));
    if (c.want == nullptr) {
      EXPECT_EQ(got, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(got, nullptr) << c.text;
    // Both handlers append to ran, so it is emptied before each run; otherwise the second match
    // would be compared with {"Stop", "Stop"}.
    ran.clear();
    got->run(event('x', c.text));
    EXPECT_EQ(ran, std::vector<std::string>{c.want}) << c.text;
  }
}

}  // namespace
}  // namespace pelko
