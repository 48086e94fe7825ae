/*
 * Exercises Registry with plain ints as windows: first the rule of one entry per id, then adding,
 * finding and removing from eight threads at once. Entries are compared as shared_ptr, so equal
 * means the same object, not the same number.
 */
#include "cmd/Pelko/registry.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace pelko {
namespace {

TEST(Registry, OneWindowPerSession) {
  Registry<int> reg;
  auto first = std::make_shared<int>(1);
  auto second = std::make_shared<int>(2);
  EXPECT_TRUE(reg.add("s-1", first));
  EXPECT_FALSE(reg.add("s-1", second));
  EXPECT_EQ(reg.find("s-1"), first);
  EXPECT_EQ(reg.find("s"), nullptr);

  // A window other than the registered one cannot remove the entry.
  reg.remove("s-1", second.get());
  EXPECT_EQ(reg.find("s-1"), first);
  reg.remove("s-1", first.get());
  EXPECT_EQ(reg.find("s-1"), nullptr);
  EXPECT_TRUE(reg.add("s-1", second));
}

TEST(Registry, ConcurrentAddAndRemove) {
  Registry<int> reg;
  std::vector<std::thread> tasks;
  for (int t = 0; t < 8; ++t) {
    tasks.emplace_back([&reg, t] {
      for (int i = 0; i < 500; ++i) {
        // The thread number keeps the ids apart, as in "3-17", so every add must succeed although
        // all threads share one map.
        std::string sid = std::to_string(t) + "-" + std::to_string(i);
        auto w = std::make_shared<int>(i);
        ASSERT_TRUE(reg.add(sid, w));
        ASSERT_EQ(reg.find(sid), w);
        reg.remove(sid, w.get());
      }
    });
  }
  for (auto& t : tasks) t.join();
  EXPECT_EQ(reg.size(), 0u);
}

}  // namespace
}  // namespace pelko
