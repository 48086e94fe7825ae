// Pelko: the acme front end of the Pelko agent. Everything happens in the
// tasks of its windows; main opens the session list and waits.
#include <unistd.h>

#include "acme/window.h"
#include "cmd/Pelko/agent_fs.h"
#include "cmd/Pelko/process.h"
#include "cmd/Pelko/session_list.h"

int main() {
  acme::SetAutoExit(true);
  // acme and the agent share the name-space directory; without one, say so
  // in the words that tell the user what to set.
  (void)pelko::agentAddress();
  if (base::Status st = pelko::newSessionList(); !st) pelko::fatal(st.error().text());
  for (;;) ::pause();
}
