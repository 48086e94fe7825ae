// The new-session window, "pelko/new".
#include <cstdlib>
#include <memory>

#include "acme/window.h"
#include "cmd/Pelko/agent_fs.h"
#include "cmd/Pelko/editing_loop.h"
#include "cmd/Pelko/editing_windows.h"
#include "cmd/Pelko/process.h"

namespace pelko {

void openNewSession() {
  const base::Context ctx = base::Context::Background();
  base::Result<std::unique_ptr<acme::Window>> created = acme::Window::New(ctx);
  if (!created) return;
  std::shared_ptr<acme::Window> win = std::move(*created);
  const char* home = std::getenv("HOME");
  (void)win->Name(ctx, "pelko/new");
  (void)win->WriteBody(ctx, std::string("cwd=") + (home != nullptr ? home : "") + "\n");
  (void)win->ClearTag(ctx);
  (void)win->WriteTag(ctx, " Put");
  startTask([win, ctx] {
    const Command commands[] = {
        {"Put",
         [&](const acme::Event&) {
           if (base::Result<std::string> body = win->ReadBody(ctx)) {
             (void)write9p("session/new", *body);
           }
           // Deleting the window ends its events, and with them this task.
           (void)win->Delete(ctx);
         }},
    };
    consumeEvents(*win, commands);
  });
}

}  // namespace pelko
