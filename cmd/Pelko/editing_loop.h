// What the editing windows share: how one is made, and their event task, in
// which executions of their own commands run and every other event is
// consumed and never written back, so acme's own commands (Del, Undo, looks)
// do nothing there.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "acme/window.h"
#include "cmd/Pelko/dispatch.h"

namespace pelko {

// A new window named `name`, holding `body`, with `commands` after acme's
// own part of the tag; null when acme cannot make one.
std::shared_ptr<acme::Window> newEditingWindow(std::string_view name, std::string_view body,
                                               std::string_view commands);

// Handles events until the window is gone or its events end.
void consumeEvents(acme::Window& win, std::span<const Command> commands);

// The last "/"-separated element of `path`.
std::string_view lastElement(std::string_view path);

}  // namespace pelko
