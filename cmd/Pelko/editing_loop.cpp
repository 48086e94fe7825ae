#include "cmd/Pelko/editing_loop.h"

namespace pelko {

void consumeEvents(acme::Window& win, std::span<const Command> commands) {
  const base::Context ctx = base::Context::Background();
  while (!win.Gone()) {
    base::Result<acme::Event> e = win.ReadEvent(ctx);
    if (!e) return;
    if (!isExecution(*e)) continue;
    if (const Command* c = findCommand(commands, *e)) c->run(*e);
  }
}

std::string_view lastElement(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace pelko
