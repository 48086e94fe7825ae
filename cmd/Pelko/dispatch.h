// The commands of a window as a table: the executed text, trimmed, picks the
// handler by exact comparison (case matters).
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "acme/event.h"
#include "acme/window.h"

namespace pelko {

// Middle button, in the body ("X") or the tag ("x").
bool isExecution(const acme::Event& e);
// Right button, in the body ("L") or the tag ("l").
bool isLook(const acme::Event& e);

struct Command {
  std::string_view name;
  std::function<void(const acme::Event&)> run;
};

// The command whose name equals the trimmed text of `e`, or nullptr.
const Command* findCommand(std::span<const Command> table, const acme::Event& e);

// Handles the events of `win` in order until they end. An execution runs its
// command from `commands`, or else `other`, which returns false to leave it to
// acme; looks, and executions left to acme, are written back for acme to
// carry out. Every other event is dropped.
void serveEvents(acme::Window& win, std::span<const Command> commands,
                 const std::function<bool(const acme::Event&)>& other = {});

}  // namespace pelko
