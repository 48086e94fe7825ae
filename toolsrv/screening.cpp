#include "toolsrv/screening.h"

#include <re2/re2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/simple_lower.h"
#include "base/utf8.h"

namespace toolsrv {
namespace {

using PatternList = std::vector<std::unique_ptr<const RE2>>;

PatternList compile(std::initializer_list<const char*> expressions) {
  PatternList list;
  for (const char* expression : expressions) list.push_back(std::make_unique<const RE2>(expression));
  return list;
}

struct PatternTables {
  // Applied to every command, whatever its language.
  PatternList universalPatterns = compile({
      R"re(\bmkfs\b)re",
      R"re(\bdd\b.*\bif=/dev/)re",
      R"re(\b(sudo|su)\s)re",
      R"re(/etc/(shadow|sudoers))re",
  });
  // Applied in addition for bash. No pattern starts rm at a word boundary,
  // so "confirm -rf /" counts as well.
  PatternList bashPatterns = compile({
      R"re(rm\s+(-[a-z]*r[a-z]*\s+)*-[a-z]*f[a-z]*\s*/(home|var|usr|etc|boot|root|bin|sbin|lib|opt|srv)?)re",
      R"re(rm\s+(-[a-z]*f[a-z]*\s+)*-[a-z]*r[a-z]*\s*/(home|var|usr|etc|boot|root|bin|sbin|lib|opt|srv)?)re",
      R"re(rm\s+.*--recursive.*--force)re",
      R"re(rm\s+.*--force.*--recursive)re",
      R"re(rm\s+(-[a-z]*r[a-z]*\s+)*-[a-z]*f[a-z]*\s+\.\.(/|\s|$))re",
      R"re(rm\s+(-[a-z]*r[a-z]*\s+)*-[a-z]*f[a-z]*\s+~)re",
      R"re(rm\s+(-[a-z]*r[a-z]*\s+)*-[a-z]*f[a-z]*\s+\*)re",
      R"re(:\s*\(\s*\)\s*\{\s*:\s*\|\s*:\s*&)re",
      R"re(>\s*/dev/sd)re",
      R"re(\beval\s+".*\$)re",
  });
  // The extra list per language; every other language has none.
  std::map<std::string, const PatternList*, std::less<>> languagePatterns = {
      {"bash", &bashPatterns},
      {"", &bashPatterns},
  };
};

// Built on first use and never changed, so shared without a lock.
const PatternTables& patternTables() {
  static const PatternTables tables;
  return tables;
}

bool anyMatches(const PatternList& patterns, std::string_view text) {
  for (const auto& pattern : patterns) {
    if (RE2::PartialMatch(text, *pattern)) return true;
  }
  return false;
}

// The characters of RE2's \s; VT and no-break space are not among them.
bool isBlank(char32_t r) { return r == '\t' || r == '\n' || r == '\f' || r == '\r' || r == ' '; }

}  // namespace

std::string normaliseCommand(std::string_view code) {
  std::string out;
  out.reserve(code.size());
  bool inBlankRun = false;
  while (!code.empty()) {
    // An invalid byte reads as U+FFFD, which "." in the patterns matches, so
    // a stray byte cannot break up a dangerous command.
    const auto [rune, width] = base::utf8::Decode(code);
    code.remove_prefix(width);
    if (isBlank(rune)) {
      if (!inBlankRun) out += ' ';
      inBlankRun = true;
      continue;
    }
    inBlankRun = false;
    if (rune < 0x80) {
      out += static_cast<char>(base::SimpleLower(rune));
    } else {
      base::utf8::Append(out, base::SimpleLower(rune));
    }
  }
  return out;
}

bool matchesDangerousPattern(std::string_view code, std::string_view language) {
  const PatternTables& tables = patternTables();
  const std::string text = normaliseCommand(code);
  if (anyMatches(tables.universalPatterns, text)) return true;
  const auto extra = tables.languagePatterns.find(language);
  return extra != tables.languagePatterns.end() && anyMatches(*extra->second, text);
}

base::Status ValidateCode(RateLimiter& limiter, std::string_view code, std::string_view language) {
  if (auto blocked = limiter.checkRateLimit()) return base::Error(blocked->Error());
  if (matchesDangerousPattern(code, language)) {
    limiter.recordValidationFailure();
    // Never says which pattern matched.
    return base::Error("dangerous pattern detected");
  }
  return base::Ok();
}

}  // namespace toolsrv
