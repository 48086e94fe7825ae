/*
 * Implements acme windows as files reached over 9P: control messages, addresses and text go
 * through per-window files, and events come from a blocking read. A WindowImpl uses one connection
 * for control and text and a second for events, each with its own mutex; where both locks are
 * needed, event_mu_ is taken before mu_. Files other than ctl are opened on first use and kept. A
 * process-wide count of managed windows drives the optional exit when the last one goes, while
 * ReportError works on an unmanaged window that leaves the count alone.
 */
#include "acme/window.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

#include "base/quote.h"
#include "base/utf8.h"
#include "ninep/client.h"
#include "ninep/namespace.h"

namespace acme {
namespace {

std::atomic<bool> auto_exit{false};
std::atomic<int> managed_windows{0};

// The atomic decrement lets just one caller see the count reach zero. With auto exit on, that call
// does not return.
void ManagedWindowGone() {
  if (--managed_windows == 0 && auto_exit) {
    // Other threads may still run; skip static destructors.
    std::fflush(nullptr);
    std::_Exit(0);
  }
}

int RuneCount(std::string_view s) {
  int n = 0;
  while (!s.empty()) {
    s.remove_prefix(base::utf8::Decode(s).width);
    ++n;
  }
  return n;
}

// The longest prefix of `s` of at most `max` bytes that ends on a character
// boundary (never empty while `s` is not, even for a malformed sequence).
std::size_t WholeRunePrefix(std::string_view s, std::size_t max) {
  if (s.size() <= max) return s.size();
  // s[n] is the first byte after the prefix, so a continuation byte there means the cut would
  // split a character. With "abc€" (6 bytes) and max 4, s[4] is inside the €, n steps back to 3,
  // and "abc" is returned.
  std::size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  // n is 0 when no boundary lies within the first `max` bytes. Returning `max` then keeps
  // WriteData's loop advancing.
  return n > 0 ? n : max;
}

// Reads a file of acme's from its start until a read returns nothing (acme
// reports no lengths).
base::Result<std::string> ReadWhole(const base::Context& ctx, ninep::File& f) {
  std::string out;
  std::string buf(f.chunk(), '\0');
  for (;;) {
    // The bytes gathered so far give the next offset, so a short read is simply continued where it
    // stopped.
    auto n = f.ReadAt(ctx, buf.data(), buf.size(), out.size());
    if (!n) return std::move(n).error();
    if (*n == 0) return out;
    out.append(buf.data(), *n);
  }
}

class WindowImpl : public Window {
 public:
  WindowImpl(Address where, std::unique_ptr<ninep::Client> conn, std::unique_ptr<ninep::File> ctl,
             int id, bool managed)
      : where_(std::move(where)), conn_(std::move(conn)), ctl_(std::move(ctl)), id_(id),
        managed_(managed) {
    if (managed_) ++managed_windows;
  }
  ~WindowImpl() override {
    {
      // The window's files are released before MarkGone, which may end the process.
      std::lock_guard lock(mu_);
      files_.clear();
      ctl_.reset();
    }
    MarkGone();
  }

  int id() const override { return id_; }
  bool Gone() const override { return gone_; }

  base::Status Ctl(const base::Context& ctx, std::string_view message) override {
    std::string msg(message);
    if (msg.empty() || msg.back() != '\n') msg += '\n';
    std::lock_guard lock(mu_);
    return ctl_->WriteAt(ctx, msg, 0);
  }

  base::Status Delete(const base::Context& ctx) override {
    // Ctl locks mu_ itself and the mutex is not recursive, so it must not be held here. If the
    // write fails, the window still counts as live.
    auto st = Ctl(ctx, "delete\n");
    if (st) MarkGone();
    return st;
  }

  base::Status Addr(const base::Context& ctx, std::string_view addr) override {
    std::lock_guard lock(mu_);
    return WriteLocked(ctx, "addr", addr);
  }
  base::Status WriteData(const base::Context& ctx, std::string_view data) override {
    std::lock_guard lock(mu_);
    auto f = FileLocked(ctx, "data");
    if (!f) return std::move(f).error();
    // acme carries no partial character from one data write to the next, so
    // each Twrite must end on a character boundary.
    do {
      // The body runs once even for empty data: the prefix is then 0 bytes, and that empty write
      // is what deletes the selection. A failure part way returns at once and leaves the earlier
      // pieces written.
      std::size_t n = WholeRunePrefix(data, (*f)->chunk());
      if (auto st = (*f)->WriteAt(ctx, data.substr(0, n), 0); !st) return st;
      data.remove_prefix(n);
    } while (!data.empty());
    return base::Ok();
  }
  base::Status WriteBody(const base::Context& ctx, std::string_view text) override {
    std::lock_guard lock(mu_);
    return WriteLocked(ctx, "body", text);
  }
  base::Status WriteTag(const base::Context& ctx, std::string_view text) override {
    std::lock_guard lock(mu_);
    return WriteLocked(ctx, "tag", text);
  }
  base::Result<std::string> ReadBody(const base::Context& ctx) override {
    std::lock_guard lock(mu_);
    return ReadLocked(ctx, "body");
  }
  base::Result<std::string> ReadTag(const base::Context& ctx) override {
    std::lock_guard lock(mu_);
    return ReadLocked(ctx, "tag");
  }

  base::Result<std::string> ReadRange(const base::Context& ctx, int q0, int q1) override {
    std::lock_guard lock(mu_);
    // The lock stays held from here to the last xdata read, so no other call on this object moves
    // the address in between. For 18 and 21 the address is "#18,#21".
    if (auto st = WriteLocked(ctx, "addr", fmt::format("#{},#{}", q0, q1)); !st) {
      return std::move(st).error();
    }
    // xdata stops at the end of the range and advances its start itself.
    auto f = FileLocked(ctx, "xdata");
    if (!f) return std::move(f).error();
    std::string out;
    std::string buf((*f)->chunk(), '\0');
    for (;;) {
      auto n = (*f)->ReadAt(ctx, buf.data(), buf.size(), 0);
      if (!n) return std::move(n).error();
      if (*n == 0) return out;
      out.append(buf.data(), *n);
    }
  }

  base::Result<Event> ReadEvent(const base::Context& ctx) override {
    std::lock_guard lock(event_mu_);
    // Keeps a later call from dialling a new event connection after a failure has dropped the old
    // one.
    if (gone_) return base::Errorf("acme: window {} is gone", id_);
    auto e = NextEventLocked(ctx);
    if (!e) {
      // A cancelled wait leaves the window; any other failure means it is gone.
      if (!ctx.Done()) {
        MarkGone();
        event_conn_.reset();
        event_file_.reset();
      }
      return e;
    }
    // Only executions and looks need their text. Fetching it moves the
    // window's addr, which would misplace a writer's addr-then-data append
    // (a chat stream) if done for every long insertion.
    bool body_text = e->c2 == 'X' || e->c2 == 'L';
    // "MX0 300 0 0 " arrives with nr 0 although its range is not empty, so runes 0 to 300 are read
    // and nr becomes their count. An event with q0 == q1 really has no text, and the lower-case
    // tag types are left as they came. ReadRange locks mu_ while event_mu_ is held, which sets the
    // lock order.
    if (body_text && e->nr == 0 && e->q0 < e->q1) {
      auto text = ReadRange(ctx, e->q0, e->q1);
      if (!text) return std::move(text).error();
      e->text = std::move(*text);
      e->nr = RuneCount(e->text);
    }
    return e;
  }

  base::Status WriteEvent(const base::Context& ctx, const Event& e) override {
    std::lock_guard lock(mu_);
    // Writes through the event file opened on conn_, not through event_file_. Using the latter
    // would need event_mu_, which a blocked ReadEvent holds until the user acts.
    return WriteLocked(ctx, "event", FormatWriteBack(e));
  }

 private:
  void MarkGone() {
    // Delete, a failed event read and the destructor can each get here for the same window. The
    // exchange lets only the first of them lower the count.
    if (!gone_.exchange(true) && managed_) ManagedWindowGone();
  }

  base::Result<Event> NextEventLocked(const base::Context& ctx) {
    if (!event_file_) {
      // A connection of its own: the read blocks until the user acts.
      auto conn = ninep::Client::Dial(ctx, where_.socket, where_.user);
      if (!conn) return std::move(conn).error();
      auto file = (*conn)->Open(ctx, fmt::format("{}/event", id_), ninep::kORdwr);
      if (!file) return std::move(file).error();
      // Both members are set only after dialling and opening have succeeded, so a cancelled
      // attempt leaves event_file_ null and the next call starts afresh.
      event_conn_ = std::move(*conn);
      event_file_ = std::move(*file);
      // The reader outlives a single call because it may hold bytes of later messages, but each
      // call brings its own context. The source therefore reaches the context through event_ctx_,
      // which is set only while Next runs.
      reader_.emplace([this]() -> base::Result<std::string> {
        std::string buf(8192, '\0');
        auto n = event_file_->ReadAt(*event_ctx_, buf.data(), buf.size(), 0);
        if (!n) return std::move(n).error();
        buf.resize(*n);
        return buf;
      });
    }
    event_ctx_ = &ctx;
    auto e = reader_->Next();
    event_ctx_ = nullptr;
    return e;
  }

  base::Result<ninep::File*> FileLocked(const base::Context& ctx, const std::string& name) {
    // The caller must hold mu_. files_ keeps ownership, and since entries are removed only in the
    // destructor, the returned pointer stays good until then. A failed open is not stored, so the
    // next call tries again.
    auto it = files_.find(name);
    if (it != files_.end()) return it->second.get();
    auto f = conn_->Open(ctx, fmt::format("{}/{}", id_, name), ninep::kORdwr);
    if (!f) return std::move(f).error();
    return (files_[name] = std::move(*f)).get();
  }

  base::Status WriteLocked(const base::Context& ctx, const std::string& name, std::string_view data) {
    auto f = FileLocked(ctx, name);
    if (!f) return std::move(f).error();
    return (*f)->WriteAt(ctx, data, 0);
  }

  base::Result<std::string> ReadLocked(const base::Context& ctx, const std::string& name) {
    auto f = FileLocked(ctx, name);
    if (!f) return std::move(f).error();
    return ReadWhole(ctx, **f);
  }

  const Address where_;
  std::unique_ptr<ninep::Client> conn_;
  std::mutex mu_;  // guards ctl_, files_ and addr-then-data sequences on conn_
  std::unique_ptr<ninep::File> ctl_;
  std::map<std::string, std::unique_ptr<ninep::File>> files_;  // opened window files
  const int id_;
  const bool managed_;
  std::atomic<bool> gone_{false};

  std::mutex event_mu_;  // guards the event connection, file, reader and event_ctx_
  std::unique_ptr<ninep::Client> event_conn_;
  std::unique_ptr<ninep::File> event_file_;
  std::optional<EventReader> reader_;
  const base::Context* event_ctx_ = nullptr;
};

base::Result<int> ParseId(std::string_view ctl) {
  // Leading blanks are skipped and the number ends at the first other character after it. A column
  // of nine blanks, "27" and a blank gives 27; "x27" stops at the x with no digits and is refused
  // below.
  auto head = ctl.substr(0, 12);
  int id = 0;
  bool digits = false;
  for (char c : head) {
    if (c >= '0' && c <= '9') {
      id = id * 10 + (c - '0');
      digits = true;
    } else if (c != ' ' || digits) {
      break;
    }
  }
  if (ctl.size() < 12 || !digits) return base::Errorf("acme: bad ctl line {}", base::Quote(head));
  return id;
}

base::Result<std::unique_ptr<WindowImpl>> Create(const base::Context& ctx, const Address& where,
                                                 bool managed) {
  auto conn = ninep::Client::Dial(ctx, where.socket, where.user);
  if (!conn) return std::move(conn).error();
  // Opening this file makes the window, and the same open file then serves as that window's ctl,
  // so it is handed to WindowImpl instead of being opened again.
  auto ctl = (*conn)->Open(ctx, "new/ctl", ninep::kORdwr);
  if (!ctl) return std::move(ctl).error();
  char buf[128];
  auto n = (*ctl)->ReadAt(ctx, buf, sizeof buf, 0);
  if (!n) return std::move(n).error();
  auto id = ParseId(std::string_view(buf, *n));
  if (!id) return std::move(id).error();
  return std::make_unique<WindowImpl>(where, std::move(*conn), std::move(*ctl), *id, managed);
}

// The id of the live window named exactly `name`, from acme's index: five
// 12-column numbers, then the tag, whose first word is the name.
base::Result<std::optional<int>> FindWindow(const base::Context& ctx, ninep::Client& conn,
                                            std::string_view name) {
  auto index = ninep::ReadFile(ctx, conn, "index");
  if (!index) return std::move(index).error();
  std::string_view rest = *index;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    auto line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (line.size() < 60) continue;
    auto tag = line.substr(60);
    // The whole first word must match: a tag starting "+Errors Del" is found, one starting
    // "/src/+Errors Del" is not. A tag without blanks is taken whole.
    auto word = tag.substr(0, tag.find_first_of(" \t"));
    if (word != name) continue;
    auto id = ParseId(line);
    if (id) return std::optional<int>(*id);
  }
  // Finding no window is a success with an empty value, which lets ReportError tell it from a
  // failed index read.
  return std::optional<int>();
}

}  // namespace

base::Result<Address> DefaultAddress() {
  auto dir = ninep::NamespaceDir();
  if (!dir) return std::move(dir).error();
  return Address{*dir + "/acme", ninep::PasswdUser()};
}

base::Result<std::unique_ptr<Window>> Window::New(const base::Context& ctx) {
  auto where = DefaultAddress();
  if (!where) return std::move(where).error();
  return New(ctx, *where);
}

base::Result<std::unique_ptr<Window>> Window::New(const base::Context& ctx, const Address& where) {
  auto w = Create(ctx, where, true);
  if (!w) return std::move(w).error();
  return std::unique_ptr<Window>(std::move(*w));
}

base::Status Window::Name(const base::Context& ctx, std::string_view name) {
  return Ctl(ctx, fmt::format("name {}\n", name));
}

// Only stores the setting. If the last managed window has already gone, nothing happens until
// another one has been created and has gone too.
void SetAutoExit(bool on) { auto_exit = on; }

base::Status ReportError(const base::Context& ctx, std::string_view text) {
  auto where = DefaultAddress();
  if (!where) return std::move(where).error();
  return ReportError(ctx, *where, text);
}

base::Status ReportError(const base::Context& ctx, const Address& where, std::string_view text) {
  constexpr std::string_view kErrors = "+Errors";
  auto conn = ninep::Client::Dial(ctx, where.socket, where.user);
  if (!conn) return std::move(conn).error();
  auto found = FindWindow(ctx, **conn, kErrors);
  if (!found) return std::move(found).error();
  std::unique_ptr<WindowImpl> win;
  if (*found) {
    auto ctl = (*conn)->Open(ctx, fmt::format("{}/ctl", **found), ninep::kORdwr);
    if (!ctl) return std::move(ctl).error();
    // The connection used for the index search moves into the window object, as its ctl file was
    // opened on it.
    win = std::make_unique<WindowImpl>(where, std::move(*conn), std::move(*ctl), **found, false);
  } else {
    // Create dials a connection of its own. Passing false keeps this window from delaying or
    // causing the automatic exit.
    auto created = Create(ctx, where, false);
    if (!created) return std::move(created).error();
    win = std::move(*created);
    if (auto st = win->Name(ctx, kErrors); !st) return st;
  }
  std::string msg(text);
  if (msg.empty() || msg.back() != '\n') msg += '\n';
  // The address and then the selection are set to the end of the body before the text is appended,
  // so they mark where the new message starts when Show runs.
  if (auto st = win->Addr(ctx, "$"); !st) return st;
  if (auto st = win->Ctl(ctx, "dot=addr\n"); !st) return st;
  if (auto st = win->WriteBody(ctx, msg); !st) return st;
  return win->Show(ctx);
}

}  // namespace acme
