#include "toolsrv/output_stream.h"

namespace toolsrv {
namespace {

// Private to this file, so no other value can stand in for the function.
struct streamKey {
  using Value = OutputFunc;
};

}  // namespace

base::Context WithOutputStream(const base::Context& ctx, OutputFunc fn) {
  return base::WithValue<streamKey>(ctx, std::move(fn));
}

OutputFunc StreamFunc(const base::Context& ctx) {
  const OutputFunc* fn = ctx.Value<streamKey>();
  return fn ? *fn : OutputFunc();
}

}  // namespace toolsrv
