#include "detach/watcher.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "detach/ring_buffer.h"

extern char** environ;

namespace detach {
namespace {

// Commands that end at different times, with output past one read and
// different ends, all watched at once: each gets its own result and its
// whole output, whichever ends first.
TEST(Watch, CarriesManyCommandsToTheirOwnEnds) {
  struct Case {
    std::string script;
    std::string want_status;  // "" for success
    std::size_t want_bytes;
  } cases[] = {
      {"head -c 200000 /dev/zero; sleep 0.3", "", 200000},
      {"printf abc; exit 3", "exit status 3", 3},
      {"sleep 0.1; printf '%05000d' 0", "", 5000},
      {"kill -9 $$", "signal: killed", 0},
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<std::shared_ptr<RingBuffer>> rings;
  std::vector<std::future<std::string>> ends;
  for (const auto& c : cases) {
    auto ring = std::make_shared<RingBuffer>(1 << 20);
    base::CommandOptions opts;
    opts.argv = {"bash", "-c", c.script};
    opts.env = env;
    opts.output = ring.get();
    auto cmd = base::Command::Start(base::Context::Background(), std::move(opts));
    ASSERT_TRUE(cmd.ok()) << cmd.error().text();
    auto end = std::make_shared<std::promise<std::string>>();
    ends.push_back(end->get_future());
    rings.push_back(ring);
    Watch(*cmd, [end](const base::Status& st) { end->set_value(st ? "" : st.error().text()); });
  }
  for (std::size_t i = 0; i < ends.size(); ++i) {
    ASSERT_EQ(ends[i].wait_for(std::chrono::seconds(10)), std::future_status::ready) << cases[i].script;
    EXPECT_EQ(ends[i].get(), cases[i].want_status) << cases[i].script;
    EXPECT_EQ(rings[i]->String().size(), cases[i].want_bytes) << cases[i].script;
  }
}

}  // namespace
}  // namespace detach
