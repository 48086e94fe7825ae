// The session list window, "pelko/sessions": one line per session of the
// agent; its tag offers New, Kill and Refresh, and executing a session id
// opens that session's chat. Deleting it ends the program with status 0.
#pragma once

#include "base/error.h"

namespace pelko {

// Creates and fills the window and starts its event task. A failure to
// create the window is returned.
[[nodiscard]] base::Status newSessionList();

}  // namespace pelko
