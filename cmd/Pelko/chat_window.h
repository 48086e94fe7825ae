// The chat window of one session: the chat so far, then every new piece of
// chat text as the agent produces it. Its tag offers Prompt, Stop, Ctl, Cfg,
// Nudge and Usage. There is at most one per session.
#pragma once

#include <cstddef>
#include <string>

namespace pelko {

// Opens the chat window of session `sid`, or brings it into view when it is
// open already. A window that cannot be created is logged; the program goes on.
void openChat(const std::string& sid);

// The number of chat windows open now.
std::size_t openChatCount();

}  // namespace pelko
