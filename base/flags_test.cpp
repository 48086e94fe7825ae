/*
 * Exercises FlagSet through a small set of flags modelled on a serve command. Each case parses
 * into a fresh Serve and then compares the bound variables and the remaining arguments, or the
 * exact error text. The usage test fixes the whole help layout.
 */
#include "base/flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace base {
namespace {

// The flags point at the members of this same object, so it must stay where it was built;
// FlagSet's deleted copy constructor keeps Serve from being copied.
struct Serve {
  std::string cwd, tools, listen;
  bool yolo = false;
  FlagSet flags{"serve"};
  Serve() {
    flags.String("cwd", &cwd, ".", "working directory for execution");
    flags.String("tools", &tools, "", "path to tool scripts (default: ~/.cache/pelko/tools)");
    flags.String("listen", &listen, "", "Unix socket path to listen on (default: stdio mode)");
    flags.Bool("yolo", &yolo, false, "skip sandbox enforcement");
  }
};

// A repeated flag keeps its last value, so "-yolo=T", "-yolo=0", "-yolo=TRUE" ends as true.
// "-cwd=" sets an empty value instead of falling back to ".". "--" is dropped from the rest, while
// a lone "-" stays in it.
TEST(FlagSet, Accepted) {
  struct Case {
    std::vector<std::string> args;
    std::string cwd, listen;
    bool yolo;
    std::vector<std::string> rest;
  } cases[] = {
      {{}, ".", "", false, {}},
      {{"-cwd", "/p"}, "/p", "", false, {}},
      {{"--cwd=/p", "--listen", "/s"}, "/p", "/s", false, {}},
      {{"-cwd="}, "", "", false, {}},
      {{"-cwd", "-yolo"}, "-yolo", "", false, {}},  // a value may begin with a dash
      {{"-yolo", "-cwd", "a=b"}, "a=b", "", true, {}},
      {{"--yolo=false"}, ".", "", false, {}},
      {{"-yolo=T", "-yolo=0", "-yolo=TRUE"}, ".", "", true, {}},
      {{"-yolo", "rest", "-cwd", "x"}, ".", "", true, {"rest", "-cwd", "x"}},
      {{"--", "-cwd", "x"}, ".", "", false, {"-cwd", "x"}},
      {{"-", "-cwd", "x"}, ".", "", false, {"-", "-cwd", "x"}},
      {{"-cwd", "a", "-cwd", "b"}, "b", "", false, {}},
  };
  for (const auto& c : cases) {
    // A new object per case restores the defaults, so no value leaks from one case into the next.
    Serve s;
    auto rest = s.flags.Parse(c.args);
    ASSERT_TRUE(rest.ok()) << rest.error().text();
    EXPECT_EQ(s.cwd, c.cwd);
    EXPECT_EQ(s.listen, c.listen);
    EXPECT_EQ(s.yolo, c.yolo);
    EXPECT_EQ(*rest, c.rest);
  }
}

// "-help=1" is cut at "=" before the lookup, so it still asks for help. "--bogus=1" is reported
// with one dash and without its value, since the message is built from the bare name.
TEST(FlagSet, Rejected) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"-bogus"}, "flag provided but not defined: -bogus"},
      {{"--bogus=1"}, "flag provided but not defined: -bogus"},
      {{"-cwd"}, "flag needs an argument: -cwd"},
      {{"-yolo=maybe"}, "invalid boolean value \"maybe\" for -yolo: parse error"},
      {{"---cwd"}, "bad flag syntax: ---cwd"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"-h"}, "flag: help requested"},
      {{"--help"}, "flag: help requested"},
      {{"-cwd", "x", "-help=1"}, "flag: help requested"},
  };
  for (const auto& c : cases) {
    Serve s;
    auto rest = s.flags.Parse(c.args);
    ASSERT_FALSE(rest.ok()) << c.args[0];
    EXPECT_EQ(rest.error().text(), c.error);
  }
  Serve s;
  // Is recognises the help error although this FlagHelp() is a separate object from the one Parse
  // returned.
  EXPECT_TRUE(s.flags.Parse({"-h"}).error().Is(FlagHelp()));
}

TEST(FlagSet, UsageListsFlagsByName) {
  Serve s;
  // The flags come out sorted, not in the order Serve defines them. Only cwd has a default that
  // Usage adds itself; the "(default: ...)" of listen and tools is part of their own usage text.
  EXPECT_EQ(s.flags.Usage(),
            "Usage of serve:\n"
            "  -cwd string\n"
            "    \tworking directory for execution (default \".\")\n"
            "  -listen string\n"
            "    \tUnix socket path to listen on (default: stdio mode)\n"
            "  -tools string\n"
            "    \tpath to tool scripts (default: ~/.cache/pelko/tools)\n"
            "  -yolo\n"
            "    \tskip sandbox enforcement\n");
}

}  // namespace
}  // namespace base
