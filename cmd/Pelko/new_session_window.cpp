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
  // The null test matters because a std::string cannot be built from a null pointer; without HOME
  // the body is just "cwd=" and a line end.
  const char* home = std::getenv("HOME");
  std::shared_ptr<acme::Window> win = newEditingWindow(
      "pelko/new", std::string("cwd=") + (home != nullptr ? home : "") + "\n", " Put");
  if (!win) return;
  // The task keeps its own share of win, since openNewSession returns while the window is still in
  // use.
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
