/*
 * Reads a window's events one by one and settles who acts on each: a handler from the caller's
 * table, the caller's fallback, or acme itself. Handlers run inside the loop, so later events wait
 * until the current one returns.
 */
#include "cmd/Pelko/dispatch.h"

#include "cmd/Pelko/session_index.h"

namespace pelko {

bool isExecution(const acme::Event& e) { return e.c2 == 'X' || e.c2 == 'x'; }

bool isLook(const acme::Event& e) { return e.c2 == 'L' || e.c2 == 'l'; }

const Command* findCommand(std::span<const Command> table, const acme::Event& e) {
  std::string_view text = trimSpace(e.text);
  for (const Command& c : table) {
    // The pointer refers into the caller's table, and the first match wins.
    if (c.name == text) return &c;
  }
  return nullptr;
}

void serveEvents(acme::Window& win, std::span<const Command> commands,
                 const std::function<bool(const acme::Event&)>& other) {
  const base::Context ctx = base::Context::Background();
  for (;;) {
    base::Result<acme::Event> e = win.ReadEvent(ctx);
    if (!e) return;
    if (isLook(*e)) {
      (void)win.WriteEvent(ctx, *e);
    } else if (isExecution(*e)) {
      if (const Command* c = findCommand(commands, *e)) {
        c->run(*e);
      } else if (!other || !other(*e)) {
        (void)win.WriteEvent(ctx, *e);
      }
    }
  }
}

}  // namespace pelko
