#include "tools/lsp/tuning.h"

namespace lsp {
namespace {
Tuning& Current() {
  static Tuning tuning;
  return tuning;
}
}  // namespace

const Tuning& CurrentTuning() { return Current(); }

namespace testing {
// Called before any daemon or client work starts, so no thread reads it meanwhile.
void SetTuning(const Tuning& tuning) { Current() = tuning; }
}  // namespace testing

}  // namespace lsp
