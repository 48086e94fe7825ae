/*
 * Passes writes on under one lock until the limit is used up, then reports success while dropping
 * the rest.
 */
#include "toolsrv/limited_writer.h"

namespace toolsrv {

limitedWriter::limitedWriter(std::shared_ptr<base::Writer> w, std::int64_t limit, Stream stream)
    : w_(std::move(w)), limit_(limit), stream_(std::move(stream)) {}

base::Status limitedWriter::Write(std::string_view p) {
  std::lock_guard lock(mu_);
  if (written_ >= limit_) {
    // Only a byte actually dropped counts, so an empty write changes nothing.
    if (!p.empty()) truncated_ = true;
    return base::Ok();
  }
  const auto room = static_cast<std::size_t>(limit_ - written_);
  if (p.size() > room) {
    p = p.substr(0, room);
    truncated_ = true;
  }
  auto st = w_->Write(p);
  // A failed write is neither counted nor streamed.
  if (!st) return st;
  written_ += static_cast<std::int64_t>(p.size());
  if (stream_) stream_(p);
  return base::Ok();
}

bool limitedWriter::truncated() const {
  std::lock_guard lock(mu_);
  return truncated_;
}

void limitedWriter::Redirect(std::shared_ptr<base::Writer> w) {
  // Waits for a Write in progress, so once this returns the old writer and callback get nothing
  // more from here.
  std::lock_guard lock(mu_);
  w_ = std::move(w);
  stream_ = nullptr;
}

}  // namespace toolsrv
