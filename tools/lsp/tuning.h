// The time limits of the bridge and its client. Fixed in the program; only
// tests change them (testing::SetTuning), to reach idle stops and client
// deadlines in seconds rather than minutes.
#pragma once

#include <chrono>

namespace lsp {

struct Tuning {
  std::chrono::nanoseconds idle_check = std::chrono::seconds(30);
  std::chrono::nanoseconds idle_limit = std::chrono::seconds(300);
  std::chrono::nanoseconds request_read_limit = std::chrono::seconds(5);
  std::chrono::nanoseconds connect_limit = std::chrono::seconds(5);
  std::chrono::nanoseconds answer_deadline = std::chrono::seconds(60);
};

[[nodiscard]] const Tuning& CurrentTuning();

namespace testing {
void SetTuning(const Tuning& tuning);
}  // namespace testing

}  // namespace lsp
