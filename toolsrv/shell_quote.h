// Building shell text from outside input without letting that input change
// what the shell runs.
#pragma once

#include <string>
#include <string_view>

namespace toolsrv {

// `word` as one shell word: unchanged when it holds only characters the shell
// reads literally, else in single quotes (a quote inside as '\'').
[[nodiscard]] std::string ShellQuote(std::string_view word);

// A here-document end marker that is not a line of `body`: "PELKO_EOF" when
// no line equals it, else that name extended until no line does, so the body
// can never end the document early.
[[nodiscard]] std::string HereDocMarker(std::string_view body);

// "cat <<'M' | <program>\n<input>\nM": feeds `input` to `program` on its
// standard input (with one line break appended) with nothing expanded.
[[nodiscard]] std::string PipeHereDoc(std::string_view program, std::string_view input);

}  // namespace toolsrv
