// The event task shared by the editing windows: executions of their own
// commands run, every other event is consumed and never written back, so
// acme's own commands (Del, Undo, looks) do nothing there.
#pragma once

#include <span>
#include <string_view>

#include "acme/window.h"
#include "cmd/Pelko/dispatch.h"

namespace pelko {

// Handles events until the window is gone or its events end.
void consumeEvents(acme::Window& win, std::span<const Command> commands);

// The last "/"-separated element of `path`.
std::string_view lastElement(std::string_view path);

}  // namespace pelko
