// The prompt window of one agent, "<agent name>/prompt".
#include <memory>
#include <string>

#include "acme/window.h"
#include "cmd/Pelko/agent_fs.h"
#include "cmd/Pelko/editing_loop.h"
#include "cmd/Pelko/editing_windows.h"
#include "cmd/Pelko/process.h"

namespace pelko {

void openPrompt(const std::string& agent) {
  const base::Context ctx = base::Context::Background();
  std::shared_ptr<acme::Window> win =
      newEditingWindow(std::string(lastElement(agent)) + "/prompt", "", " Put");
  if (!win) return;
  startTask([win, agent, ctx] {
    const Command commands[] = {
        {"Put",
         [&](const acme::Event&) {
           if (base::Result<std::string> body = win->ReadBody(ctx)) {
             (void)write9p(agent + "/prompt", *body);
           }
           // Emptied whether or not the prompt arrived: the window is ready for the next one.
           (void)win->Addr(ctx, ",");
           (void)win->WriteData(ctx, "");
           (void)win->Clean(ctx);
         }},
    };
    consumeEvents(*win, commands);
  });
}

}  // namespace pelko
