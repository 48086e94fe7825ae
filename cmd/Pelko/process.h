// How Pelko runs its window tasks and how it ends: dated fatal lines on
// standard error, and an immediate exit that other tasks cannot delay.
#pragma once

#include <functional>
#include <string_view>

namespace pelko {

// Logs `message` as one dated line and exits with status 1.
[[noreturn]] void fatal(std::string_view message);

// Ends the process with `status` at once. Window tasks may still be blocked
// in reads; running static destructors under them would race, so none run.
[[noreturn]] void exitNow(int status);

// Runs `task` on a thread of its own. Tasks end by themselves when their
// window goes, or with the process.
void startTask(std::function<void()> task);

}  // namespace pelko
