// The commands of a window as a table: the executed text, trimmed, picks the
// handler by exact comparison (case matters).
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "acme/event.h"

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

}  // namespace pelko
