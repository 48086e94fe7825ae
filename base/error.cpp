#include "base/error.h"

#include <cstring>

namespace base {

bool Error::Is(std::string_view target_text) const {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    if (e->text() == target_text) return true;
  }
  return false;
}

bool Error::Is(const Error& target) const { return Is(target.text()); }

Error Wrap(std::string_view prefix, Error cause) {
  std::string text = fmt::format("{}: {}", prefix, cause.text());
  return Error(std::move(text), std::move(cause));
}

std::string ErrnoText(int err) {
  char buf[256];
  // GNU strerror_r returns the message, which may or may not live in buf.
  return strerror_r(err, buf, sizeof buf);
}

Error ErrnoError(std::string_view what, int err) {
  return Error(fmt::format("{}: {}", what, ErrnoText(err)));
}

}  // namespace base
