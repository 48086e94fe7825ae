#include "cmd/Pelko/session_list.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "acme/window.h"
#include "cmd/Pelko/agent_fs.h"
#include "cmd/Pelko/chat_window.h"
#include "cmd/Pelko/dispatch.h"
#include "cmd/Pelko/editing_windows.h"
#include "cmd/Pelko/process.h"
#include "cmd/Pelko/session_index.h"

namespace pelko {
namespace {

class sessionList {
 public:
  explicit sessionList(std::unique_ptr<acme::Window> w) : win(std::move(w)) {}

  // Re-reads the index and redraws the list; a failed read keeps the old one.
  void refresh() {
    base::Result<std::string> idx = read9p("session/idx");
    if (!idx) {
      (void)acme::ReportError(ctx, "read idx: " + idx.error().text());
      return;
    }
    (void)win->Addr(ctx, ",");
    (void)win->WriteData(ctx, "");
    SessionListing listing = parseIndex(*idx);
    {
      std::lock_guard lock(mu);
      allSIDs = std::move(listing.sids);
    }
    if (!listing.display.empty()) (void)win->WriteBody(ctx, listing.display);
    (void)win->Clean(ctx);
  }

  std::string resolveFullSID(std::string_view text) {
    std::lock_guard lock(mu);
    return resolveSID(allSIDs, text);
  }

  // Handles the window's events in order until the window is deleted.
  void eventLoop() {
    const Command commands[] = {
        {"New", [](const acme::Event&) { openNewSession(); }},
        {"Kill", [this](const acme::Event& e) { kill(e.arg); }},
        {"Refresh", [this](const acme::Event&) { refresh(); }},
    };
    // Executing a session's id, whole or in its short form, opens its chat.
    serveEvents(*win, commands, [this](const acme::Event& e) {
      std::string sid = resolveFullSID(e.text);
      if (sid.empty()) return false;
      openChat(sid);
      return true;
    });
  }

  const base::Context ctx = base::Context::Background();
  std::unique_ptr<acme::Window> win;

 private:
  // Kill names its session with the chorded argument; without one that names
  // a session nothing happens, and acme never sees the command.
  void kill(std::string_view arg) {
    std::string sid = resolveFullSID(arg);
    if (sid.empty()) return;
    (void)write9p(agentPath(sid) + "/ctl", "kill");
    refresh();
  }

  std::mutex mu;  // guards allSIDs
  std::vector<std::string> allSIDs;
};

}  // namespace

base::Status newSessionList() {
  const base::Context ctx = base::Context::Background();
  base::Result<std::unique_ptr<acme::Window>> w = acme::Window::New(ctx);
  if (!w) return std::move(w).error();
  auto list = std::make_shared<sessionList>(std::move(*w));
  (void)list->win->Name(ctx, "pelko/sessions");
  list->refresh();
  (void)list->win->ClearTag(ctx);
  (void)list->win->WriteTag(ctx, " New Kill Refresh");
  startTask([list] {
    list->eventLoop();
    exitNow(0);
  });
  return base::Ok();
}

}  // namespace pelko
