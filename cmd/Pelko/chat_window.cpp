#include "cmd/Pelko/chat_window.h"

#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "acme/window.h"
#include "base/log.h"
#include "cmd/Pelko/agent_fs.h"
#include "cmd/Pelko/dispatch.h"
#include "cmd/Pelko/editing_windows.h"
#include "cmd/Pelko/process.h"
#include "cmd/Pelko/registry.h"
#include "cmd/Pelko/rune_tail.h"
#include "cmd/Pelko/session_index.h"

namespace pelko {
namespace {

constexpr std::size_t kChatPiece = 8192;

struct chatWin {
  chatWin(std::unique_ptr<acme::Window> w, std::string id)
      : win(std::move(w)), sid(std::move(id)) {}

  // Appends the chat stream to the window until the chat file ends, fails,
  // or the window goes (which ends `life`).
  void streamChat(const std::string& agent);
  // Handles the window's events in order until the window is deleted.
  void eventLoop(const std::string& agent);
  // Writes `text` at the end of the body and marks the window clean, as one
  // step that no other piece can interleave with.
  void append(std::string_view text);

  const base::Context ctx = base::Context::Background();
  std::unique_ptr<acme::Window> win;
  const std::string sid;
  // Ends when the window's events end: a stream task must not outlive its
  // window and keep a connection open for text nobody will see.
  std::pair<base::Context, base::CancelFunc> life = base::WithCancel(base::Context::Background());
  std::mutex mu;  // held while one piece of chat text is appended (addr, data, clean)
};

Registry<chatWin>& chatWindows() {
  static Registry<chatWin> registry;
  return registry;
}

void chatWin::streamChat(const std::string& agent) {
  base::Result<std::unique_ptr<StreamFile>> chat = StreamFile::open(agent + "/chat");
  if (!chat) {
    base::LogLine("open chat stream: " + chat.error().text());
    return;
  }
  const base::Context& alive = life.first;
  std::string buf(kChatPiece, '\0');
  std::string held;  // the start of a rune cut by the previous read
  for (;;) {
    base::Result<std::size_t> n = (*chat)->read(alive, buf.data(), buf.size());
    if (!n || *n == 0) break;
    held.append(buf.data(), *n);
    std::size_t whole = completeRunesPrefix(held);
    if (whole > 0) append(std::string_view(held).substr(0, whole));
    held.erase(0, whole);
  }
  if (!held.empty() && !alive.Done()) append(held);
}

void chatWin::append(std::string_view text) {
  std::lock_guard lock(mu);
  (void)win->Addr(ctx, "$");
  (void)win->WriteData(ctx, text);
  (void)win->Clean(ctx);
}

void chatWin::eventLoop(const std::string& agent) {
  const Command commands[] = {
      {"Prompt", [&](const acme::Event&) { openPrompt(agent); }},
      {"Stop", [&](const acme::Event&) { (void)write9p(agent + "/ctl", "stop"); }},
      {"Ctl", [&](const acme::Event&) { openFile9p(agent + "/ctl"); }},
      {"Cfg", [&](const acme::Event&) { openFile9p(agent + "/cfg"); }},
      {"Nudge", [&](const acme::Event&) { (void)write9p(agent + "/prompt", "."); }},
      {"Usage",
       [&](const acme::Event&) {
         if (base::Result<std::string> usage = read9p(agent + "/usage")) {
           (void)acme::ReportError(ctx, *usage);
         }
       }},
  };
  serveEvents(*win, commands);
}

}  // namespace

void openChat(const std::string& sid) {
  const base::Context ctx = base::Context::Background();
  if (std::shared_ptr<chatWin> open = chatWindows().find(sid)) {
    (void)open->win->Show(ctx);
    return;
  }
  base::Result<std::unique_ptr<acme::Window>> w = acme::Window::New(ctx);
  if (!w) {
    base::LogLine(fmt::format("open chat {}: {}", sid, w.error().text()));
    return;
  }
  auto chat = std::make_shared<chatWin>(std::move(*w), sid);
  base::Result<std::string> idx = read9p("session/idx");
  (void)chat->win->Name(ctx, idx ? chatWindowName(*idx, sid) : defaultChatWindowName(sid));
  (void)chat->win->ClearTag(ctx);
  (void)chat->win->WriteTag(ctx, " Prompt Stop Ctl Cfg Nudge Usage");
  chatWindows().add(sid, chat);

  const std::string agent = agentPath(sid);
  if (base::Result<std::string> log = read9p(agent + "/log"); log && !log->empty()) {
    (void)chat->win->WriteBody(ctx, *log);
  }
  (void)chat->win->Clean(ctx);

  startTask([chat, agent] { chat->streamChat(agent); });
  startTask([chat, agent] {
    chat->eventLoop(agent);
    chat->life.second();
    chatWindows().remove(chat->sid, chat.get());
  });
}

std::size_t openChatCount() { return chatWindows().size(); }

}  // namespace pelko
