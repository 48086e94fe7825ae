// The stream decoder: reads consecutive JSON values from a descriptor and
// hands each back as its raw text. Values may follow one another with any
// amount of white space or none, and one value may span many lines and many
// reads. Reads go through base::ReadSome, so the context cancels a wait.
//
// After input that is not JSON the stream cannot know where the next value
// begins; it reports the fault once and resumes at the start of the next
// line, reading on as far as it must. Each fault is reported once, and every
// report is preceded by input it has not reported on before.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/json_scan.h"

namespace base::json {

// A single value larger than this is refused (and the line holding it
// skipped), so a peer cannot make the reader hold unbounded memory.
inline constexpr std::size_t kMaxValueBytes = 256u << 20;

class ValueStream {
 public:
  // Reads `fd` (which stays the caller's); `ctx` cancels a pending read.
  ValueStream(int fd, Context ctx, std::size_t max_value = kMaxValueBytes);

  // The next value's text (without the white space around it), valid until
  // the next call; nullopt at the end of the input, and after a failed read;
  // an error for input that is not one JSON value: a syntax error, a value
  // cut short by the end of the input ("unexpected EOF"), a value that is
  // too large, or the failed read itself.
  [[nodiscard]] Result<std::optional<std::string_view>> Next();

  // Reads waiting past `deadline` fail with "i/o timeout" (base::WaitFd's
  // text), which ends the stream like any failed read; nullopt: no limit.
  void SetDeadline(std::optional<Clock::time_point> deadline) { deadline_ = deadline; }

 private:
  // Reads more input into the buffer; false at the end of the input.
  Result<bool> Fill();

  int fd_;
  Context ctx_;
  std::size_t max_value_;
  std::optional<Clock::time_point> deadline_;
  std::string buf_;        // bytes [begin_, end_) are unconsumed input
  std::size_t begin_ = 0;  // start of the value being scanned
  std::size_t fed_ = 0;    // bytes before this were given to the scanner
  std::size_t end_ = 0;
  bool skipping_ = false;  // dropping input up to the next line feed
  bool ended_ = false;     // the input ended or a read failed
  Scanner scanner_;
};

// The first value of `fd`, for a peer that sends one value per connection
// (bytes after it are not read on): as ValueStream::Next, and "EOF" when
// the input ends before a value begins.
[[nodiscard]] Result<std::string> ReadOneValue(int fd, Context ctx,
                                               std::optional<Clock::time_point> deadline,
                                               std::size_t max_value = kMaxValueBytes);

}  // namespace base::json
