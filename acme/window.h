// The acme window client: windows created through acme's 9P service, their
// control, address, data, body and tag files, and their events.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "acme/event.h"
#include "base/context.h"
#include "base/error.h"

namespace acme {

// Where acme serves its files, and the user to attach as.
struct Address {
  std::string socket;
  std::string user;
};
// "<name-space dir>/acme" as the passwd user (acme refuses other names).
[[nodiscard]] base::Result<Address> DefaultAddress();

// One acme window. Safe for use by several threads: the control files are
// serialised on one connection, the event file has a connection of its own so
// a blocked ReadEvent never stalls the others.
class Window {
 public:
  // Creates a window (walks to new/ctl and reads the id from its first 12 bytes).
  [[nodiscard]] static base::Result<std::unique_ptr<Window>> New(const base::Context& ctx);
  [[nodiscard]] static base::Result<std::unique_ptr<Window>> New(const base::Context& ctx,
                                                                 const Address& where);
  virtual ~Window() = default;

  virtual int id() const = 0;

  // Writes a control message; "\n" is added when missing.
  [[nodiscard]] virtual base::Status Ctl(const base::Context& ctx, std::string_view message) = 0;
  [[nodiscard]] base::Status Name(const base::Context& ctx, std::string_view name);
  [[nodiscard]] base::Status ClearTag(const base::Context& ctx) { return Ctl(ctx, "cleartag\n"); }
  [[nodiscard]] base::Status Clean(const base::Context& ctx) { return Ctl(ctx, "clean\n"); }
  [[nodiscard]] base::Status Show(const base::Context& ctx) { return Ctl(ctx, "show\n"); }
  // Deletes the window ("delete\n"); it counts as gone afterwards.
  [[nodiscard]] virtual base::Status Delete(const base::Context& ctx) = 0;

  // Sets the address ("," whole body, "$" its end, "#q0,#q1") for data/xdata.
  [[nodiscard]] virtual base::Status Addr(const base::Context& ctx, std::string_view addr) = 0;
  // Replaces what the address selects; empty data deletes it.
  [[nodiscard]] virtual base::Status WriteData(const base::Context& ctx, std::string_view data) = 0;
  // Appends to the body / to the tag.
  [[nodiscard]] virtual base::Status WriteBody(const base::Context& ctx, std::string_view text) = 0;
  [[nodiscard]] virtual base::Status WriteTag(const base::Context& ctx, std::string_view text) = 0;
  [[nodiscard]] virtual base::Result<std::string> ReadBody(const base::Context& ctx) = 0;
  [[nodiscard]] virtual base::Result<std::string> ReadTag(const base::Context& ctx) = 0;
  // Reads the text of the rune range [q0, q1) through addr and xdata.
  [[nodiscard]] virtual base::Result<std::string> ReadRange(const base::Context& ctx, int q0,
                                                            int q1) = 0;

  // The next event, fully assembled (long text fetched). Fails once the
  // window is gone; the window then counts as gone.
  [[nodiscard]] virtual base::Result<Event> ReadEvent(const base::Context& ctx) = 0;
  // Asks acme to perform its own action for `e`.
  [[nodiscard]] virtual base::Status WriteEvent(const base::Context& ctx, const Event& e) = 0;

  // True once the window is known to be gone (deleted, or its events failed).
  virtual bool Gone() const = 0;
};

// With auto exit on, the process ends with status 0 as soon as the last
// window created with Window::New is gone (its event read failed, it was
// deleted, or its object was destroyed).
void SetAutoExit(bool on);

// Appends `text` (with a line break added when missing) to the window named
// "+Errors", creating it when there is none, and shows it.
[[nodiscard]] base::Status ReportError(const base::Context& ctx, std::string_view text);
[[nodiscard]] base::Status ReportError(const base::Context& ctx, const Address& where,
                                       std::string_view text);

}  // namespace acme
