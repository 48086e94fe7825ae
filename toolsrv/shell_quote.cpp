/*
 * Turns outside text into shell words and here-documents. PipeHereDoc ties the parts together: it
 * quotes the program path and fences the input with a marker that HereDocMarker picked.
 */
#include "toolsrv/shell_quote.h"

#include <algorithm>

namespace toolsrv {
namespace {

bool IsLiteral(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_-./,:+@%=").find(c) != std::string_view::npos;
}

bool HasLine(std::string_view body, std::string_view line) {
  while (true) {
    std::size_t end = body.find('\n');
    // With no line break left, substr takes the whole rest, so an unterminated last line is
    // compared too.
    if (body.substr(0, end) == line) return true;
    if (end == std::string_view::npos) return false;
    body.remove_prefix(end + 1);
  }
}

}  // namespace

std::string ShellQuote(std::string_view word) {
  if (!word.empty() && std::all_of(word.begin(), word.end(), IsLiteral)) return std::string(word);
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string HereDocMarker(std::string_view body) {
  // Each round lengthens the marker, so the loop ends once it outgrows the body's longest line.
  std::string marker = "PELKO_EOF";
  while (HasLine(body, marker)) marker += "_X";
  return marker;
}

std::string PipeHereDoc(std::string_view program, std::string_view input) {
  const std::string marker = HereDocMarker(input);
  std::string out = "cat <<'" + marker + "' | " + ShellQuote(program) + "\n";
  out += input;
  out += "\n" + marker;
  return out;
}

}  // namespace toolsrv
