/*
 * Creates and fills a window, and runs the loop that feeds its events to a command table. Only a
 * failed creation gives null; the results of the later naming and writing calls are dropped, so a
 * returned window may be only partly filled.
 */
#include "cmd/Pelko/editing_loop.h"

namespace pelko {

std::shared_ptr<acme::Window> newEditingWindow(std::string_view name, std::string_view body,
                                               std::string_view commands) {
  const base::Context ctx = base::Context::Background();
  base::Result<std::unique_ptr<acme::Window>> created = acme::Window::New(ctx);
  if (!created) return nullptr;
  std::shared_ptr<acme::Window> win = std::move(*created);
  (void)win->Name(ctx, name);
  if (!body.empty()) (void)win->WriteBody(ctx, body);
  (void)win->ClearTag(ctx);
  (void)win->WriteTag(ctx, commands);
  return win;
}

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
  // A path that ends in "/" gives an empty name: "a/b" yields "b", "a/b/" yields "".
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace pelko
