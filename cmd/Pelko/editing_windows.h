// Small windows that write the user's text into the agent's tree. Each has a
// task of its own that acts only on its own commands and consumes every
// other event, acme's own commands included. A window that cannot be created
// ends the operation silently.
#pragma once

#include <string>

namespace pelko {

// "pelko/new": the text of a new session, "cwd=$HOME" at first; Put sends it
// to "session/new" and deletes the window.
void openNewSession();

// "<agent name>/prompt": every Put sends the body to the agent's prompt file
// and empties the window for the next prompt.
void openPrompt(const std::string& agent);

// A window on one text file of the agent's tree, named after its last path
// element: Get reloads it, Put writes the body back.
void openFile9p(const std::string& path);

}  // namespace pelko
