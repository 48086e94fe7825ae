#include "cmd/Pelko/dispatch.h"

#include "cmd/Pelko/session_index.h"

namespace pelko {

bool isExecution(const acme::Event& e) { return e.c2 == 'X' || e.c2 == 'x'; }

bool isLook(const acme::Event& e) { return e.c2 == 'L' || e.c2 == 'l'; }

const Command* findCommand(std::span<const Command> table, const acme::Event& e) {
  std::string_view text = trimSpace(e.text);
  for (const Command& c : table) {
    if (c.name == text) return &c;
  }
  return nullptr;
}

}  // namespace pelko
