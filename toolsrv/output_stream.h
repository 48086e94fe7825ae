// The live-output function of a call, carried inside its cancellation
// token, so the executors find it without a parameter on every operation.
#pragma once

#include <functional>
#include <string_view>

#include "base/context.h"

namespace toolsrv {

// Takes one chunk of a running command's output. The request loop's function
// writes one output notification per chunk.
using OutputFunc = std::function<void(std::string_view chunk)>;

// A token derived from `ctx` that carries `fn`; it hides any function `ctx`
// carries. Cancellation and deadline pass through unchanged.
base::Context WithOutputStream(const base::Context& ctx, OutputFunc fn);

// The function carried by the nearest token on `ctx`'s chain that carries
// one; an empty function when none does.
OutputFunc StreamFunc(const base::Context& ctx);

}  // namespace toolsrv
