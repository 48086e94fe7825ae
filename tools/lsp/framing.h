// The base layer of the Language Server Protocol: a "Content-Length" header,
// an empty line, then the JSON body.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"

namespace lsp {

// "Content-Length: <n>\r\n\r\n" followed by `body`.
[[nodiscard]] std::string FrameMessage(std::string_view body);

// Reads framed bodies from a descriptor. A header block without a usable
// "Content-Length" (missing, zero, negative, not a number, or the name in
// another case) carries no body: the reader goes on to the next block.
class FrameReader {
 public:
  static constexpr std::size_t kMaxBody = 256u << 20;
  static constexpr std::size_t kMaxHeaderLine = 1u << 20;

  FrameReader(base::Context ctx, int fd) : ctx_(std::move(ctx)), fd_(fd) {}

  // The next body; an error at end of stream, on a read failure, or when a
  // length or header line passes the limits (the stream can't be resynced).
  [[nodiscard]] base::Result<std::string> Next();

 private:
  [[nodiscard]] base::Result<std::string> ReadLine();
  [[nodiscard]] base::Status Fill();

  base::Context ctx_;
  int fd_;
  std::string buf_;  // read but not yet consumed
  std::size_t pos_ = 0;
};

// The body length a header line announces: the decimal after
// "Content-Length:" (exact case, line of 15 characters or more); 0 for any
// other line, for a number that doesn't parse and for a negative one.
[[nodiscard]] long long ContentLength(std::string_view trimmed_line);

}  // namespace lsp
