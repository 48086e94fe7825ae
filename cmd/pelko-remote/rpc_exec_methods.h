// The methods that run commands and manage detached ones: "shell",
// "detach", "list_detached", "signal_detached", "get_detached_output" and
// "dismiss_detached". Rows of the method table in rpc_methods.cpp.
#pragma once

#include "cmd/pelko-remote/rpc_methods.h"

namespace pelkoremote {

// A failed command is a successful answer holding a tool result with
// "isError"; its output has gone out as notifications before the answer.
Reply ShellMethod(const Call& call);
Reply DetachMethod(const Call& call);
// An empty table answers [], never null.
Reply ListDetachedMethod(const Call& call);
Reply SignalDetachedMethod(const Call& call);
Reply GetDetachedOutputMethod(const Call& call);
Reply DismissDetachedMethod(const Call& call);

}  // namespace pelkoremote
