# Writes a C++ source holding every folder and file under ROOT, so that the
# program carries its tools tree: cmake -DROOT=<dir> -DOUT=<file> -P embed_tools.cmake
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/*)
list(SORT entries)
set(rows "")
foreach(entry ${entries})
  if(IS_DIRECTORY ${ROOT}/${entry})
    string(APPEND rows "    {\"${entry}\", true, {}},\n")
  else()
    file(READ ${ROOT}/${entry} hex HEX)
    string(LENGTH "${hex}" hex_len)
    math(EXPR size "${hex_len} / 2")
    string(REGEX REPLACE "(..)" "\\\\x\\1" bytes "${hex}")
    string(APPEND rows "    {\"${entry}\", false, std::string_view(\"${bytes}\", ${size})},\n")
  endif()
endforeach()
file(WRITE ${OUT}.tmp
"// Generated from cmd/pelko-remote/tools by embed_tools.cmake; do not edit.
#include \"cmd/pelko-remote/embedded_tools.h\"

namespace pelkoremote {

const std::vector<EmbeddedEntry>& EmbeddedTools() {
  static const std::vector<EmbeddedEntry> entries = {
${rows}  };
  return entries;
}

}  // namespace pelkoremote
")
# Rewrite only on change, so an unchanged tree rebuilds nothing.
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
