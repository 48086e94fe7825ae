/*
 * Cleans a path in one pass over its elements, using the output string as a stack: names are
 * pushed and ".." pops the last one, down to a floor that may not be removed.
 */
#include "base/path_join.h"

#include <algorithm>

namespace base {

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::string out;
  if (rooted) out.push_back('/');
  // Length of the part of `out` that ".." may not remove: the root, or the
  // leading ".." elements of a relative path.
  std::size_t floor = out.size();
  std::size_t i = 0;
  while (i < path.size()) {
    const std::size_t end = std::min(path.find('/', i), path.size());
    const std::string_view element = path.substr(i, end - i);
    i = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (out.size() > floor) {
        const std::size_t cut = out.rfind('/');
        // For "/a/.." the slash is at 0, below the floor of 1, so the root stays; for "a/b/.." it
        // is at 1, leaving "a".
        out.resize(cut == std::string::npos || cut < floor ? floor : cut);
      } else if (!rooted) {
        if (!out.empty()) out += '/';
        out += "..";
        // Raising the floor keeps a later ".." from removing this one: "../.." stays whole.
        floor = out.size();
      }
      continue;
    }
    if (!out.empty() && out.back() != '/') out += '/';
    out += element;
  }
  return out.empty() ? "." : out;
}

std::string JoinPath(std::initializer_list<std::string_view> elements) {
  std::string joined;
  for (std::string_view element : elements) {
    if (element.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += element;
  }
  // CleanPath would turn an empty string into ".", so that case returns early.
  return joined.empty() ? joined : CleanPath(joined);
}

}  // namespace base
