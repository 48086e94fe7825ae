// Screening of arbitrary command texts: no crash, time linear in the text,
// and a normalised text that holds no blank runs and normalises to itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "toolsrv/screening.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the language, so both pattern lists are reached.
  constexpr std::string_view kLanguages[] = {"bash", "", "python", "sh"};
  const std::string_view language = kLanguages[data[0] % 4];
  const std::string_view code(reinterpret_cast<const char*>(data + 1), size - 1);

  (void)toolsrv::matchesDangerousPattern(code, language);

  const std::string text = toolsrv::normaliseCommand(code);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r') std::abort();
    if (c == ' ' && i + 1 < text.size() && text[i + 1] == ' ') std::abort();
  }
  if (toolsrv::normaliseCommand(text) != text) std::abort();
  return 0;
}
