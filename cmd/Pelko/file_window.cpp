// A file window on one of a session's text files (ctl, cfg).
#include <memory>
#include <string>

#include "acme/window.h"
#include "cmd/Pelko/agent_fs.h"
#include "cmd/Pelko/editing_loop.h"
#include "cmd/Pelko/editing_windows.h"
#include "cmd/Pelko/process.h"

namespace pelko {

void openFile9p(const std::string& path) {
  const base::Context ctx = base::Context::Background();
  base::Result<std::unique_ptr<acme::Window>> created = acme::Window::New(ctx);
  if (!created) return;
  std::shared_ptr<acme::Window> win = std::move(*created);
  (void)win->Name(ctx, lastElement(path));
  if (base::Result<std::string> text = read9p(path); text && !text->empty()) {
    (void)win->WriteBody(ctx, *text);
  }
  (void)win->ClearTag(ctx);
  (void)win->WriteTag(ctx, " Put Get");
  startTask([win, path, ctx] {
    const Command commands[] = {
        {"Get",
         [&](const acme::Event&) {
           base::Result<std::string> text = read9p(path);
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
