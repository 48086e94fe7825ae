// A file window on one of a session's text files (ctl, cfg).
#include <memory>
#include <string>

#include "acme/window.h"
#include "cmd/Pelko/agent_fs.h"
#include "cmd/Pelko/editing_loop.h"
#include "cmd/Pelko/editing_windows.h"
#include "cmd/Pelko/process.h"

namespace pelko {

// The file is read before the window is made, and a failed read still opens a window, with an
// empty body.
void openFile9p(const std::string& path) {
  const base::Context ctx = base::Context::Background();
  base::Result<std::string> content = read9p(path);
  std::shared_ptr<acme::Window> win =
      newEditingWindow(lastElement(path), content ? *content : std::string(), " Put Get");
  if (!win) return;
  // The task outlives this call, so it holds copies and its own share of win. The handlers can
  // capture by reference because consumeEvents returns before these copies go.
  startTask([win, path, ctx] {
    const Command commands[] = {
        {"Get",
         [&](const acme::Event&) {
           base::Result<std::string> text = read9p(path);
           // A failed reload leaves the text in the window untouched.
           if (!text) return;
           (void)win->Addr(ctx, ",");
           (void)win->WriteData(ctx, *text);
           (void)win->Clean(ctx);
         }},
        {"Put",
         [&](const acme::Event&) {
           if (base::Result<std::string> body = win->ReadBody(ctx)) {
             (void)write9p(path, *body);
           }
           (void)win->Clean(ctx);
         }},
    };
    consumeEvents(*win, commands);
  });
}

}  // namespace pelko
