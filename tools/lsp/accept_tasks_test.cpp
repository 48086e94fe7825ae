#include "tools/lsp/accept_tasks.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/unix_socket.h"
#include "base/wait.h"
#include "tests/support/temp_dir.h"

namespace lsp {
namespace {

using namespace std::chrono_literals;

class AcceptTasksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto l = base::ListenUnix(path());
    ASSERT_TRUE(l.ok()) << l.error().text();
    listener_ = std::move(*l);
  }

  std::string path() const { return dir_ + "/sock"; }

  // One connection: what the server wrote before it closed.
  std::string Ask() const {
    auto conn = base::DialUnix(base::Context::Background(), path(), 5s);
    if (!conn) return conn.error().text();
    std::string got;
    char buf[64];
    for (ssize_t n; (n = ::read(conn->get(), buf, sizeof buf)) > 0;) got.append(buf, n);
    return got;
  }

  static void Reply(const base::UniqueFd& conn) {
    (void)base::WriteAll(base::Context::Background(), conn.get(), "ok");
  }

  test_support::TempDir tmp_{"accept-tasks."};
  const std::string dir_ = tmp_.path();
  base::UniqueFd listener_;
  std::pair<base::Context, base::CancelFunc> ctx_ = base::WithCancel(base::Context::Background());
};

TEST_F(AcceptTasksTest, OneConnectionAfterAnotherStartsNoThread) {
  std::mutex mu;  // guards served_by
  std::set<pid_t> served_by;  // thread ids, which the kernel does not hand out again soon
  auto tasks = AcceptTasks::Start(
      ctx_.first, listener_.get(),
      [&](base::UniqueFd conn, base::Clock::time_point) {
        {
          std::lock_guard lock(mu);
          served_by.insert(::gettid());
        }
        Reply(conn);
      },
      [] { ADD_FAILURE() << "accepting failed"; });
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Ask(), "ok");
  ctx_.second();
  tasks->Wait();
  // The first connection starts a second task; after that the two take turns.
  // A connection that arrives before the task that answered the previous one
  // is back in accept starts a spare task, which the scheduler may allow now
  // and then; what must hold is that tasks are reused, not one per connection.
  EXPECT_LT(served_by.size(), 10u);
}

TEST_F(AcceptTasksTest, SlowConnectionsAreServedTogether) {
  std::mutex mu;  // guards serving and released
  std::condition_variable cv;
  int serving = 0;
  bool released = false;
  auto tasks = AcceptTasks::Start(
      ctx_.first, listener_.get(),
      [&](base::UniqueFd conn, base::Clock::time_point) {
        std::unique_lock lock(mu);
        ++serving;
        cv.notify_all();
        cv.wait(lock, [&] { return released; });
        lock.unlock();
        Reply(conn);
      },
      [] { ADD_FAILURE() << "accepting failed"; });
  std::vector<std::string> answers(3);
  std::vector<std::thread> clients;
  for (auto& a : answers) clients.emplace_back([&] { a = Ask(); });
  {
    std::unique_lock lock(mu);
    EXPECT_TRUE(cv.wait_for(lock, 5s, [&] { return serving == 3; })) << serving << " served at once";
    released = true;
    cv.notify_all();
  }
  for (auto& c : clients) c.join();
  EXPECT_EQ(answers, std::vector<std::string>(3, "ok"));
  ctx_.second();
  tasks->Wait();
}

TEST_F(AcceptTasksTest, AcceptFailureIsReportedOnceAndEndsTheTasks) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  base::UniqueFd r(fds[0]), w(fds[1]);
  std::atomic<int> failures = 0;
  auto tasks = AcceptTasks::Start(
      ctx_.first, r.get(), [](base::UniqueFd, base::Clock::time_point) {}, [&] { ++failures; });
  // Not a socket: the only task fails at once and ends, without a stop.
  for (int i = 0; i < 500 && failures == 0; ++i) std::this_thread::sleep_for(10ms);
  tasks->Wait();
  EXPECT_EQ(failures, 1);
  EXPECT_FALSE(ctx_.first.Done());
}

TEST_F(AcceptTasksTest, StopAcceptingLeavesServingTasksToFinish) {
  std::mutex mu;  // guards serving and released
  std::condition_variable cv;
  bool serving = false, released = false;
  auto tasks = AcceptTasks::Start(
      ctx_.first, listener_.get(),
      [&](base::UniqueFd conn, base::Clock::time_point) {
        std::unique_lock lock(mu);
        serving = true;
        cv.notify_all();
        cv.wait(lock, [&] { return released; });
        lock.unlock();
        Reply(conn);
      },
      [] { ADD_FAILURE() << "accepting failed"; });
  std::string answer;
  std::thread client([&] { answer = Ask(); });
  {
    std::unique_lock lock(mu);
    EXPECT_TRUE(cv.wait_for(lock, 5s, [&] { return serving; }));
  }
  ctx_.second();
  tasks->StopAccepting();  // returns while the connection is still served
  listener_.reset();
  {
    std::lock_guard lock(mu);
    released = true;
    cv.notify_all();
  }
  client.join();
  tasks->Wait();
  EXPECT_EQ(answer, "ok");
}

}  // namespace
}  // namespace lsp
