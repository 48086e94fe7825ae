// Running one prepared shell command to one of its ends: finished, timed
// out, interrupted, or handed over to the detached table. The screening,
// profile and wrapping that come before live in the executor; this is the
// part from the detach slot on.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "toolsrv/detached_table.h"
#include "toolsrv/limited_writer.h"

namespace toolsrv {

// Output and error travel together: a time-out keeps the output so far.
struct ExecResult {
  std::string output;
  std::optional<base::Error> error;
};

struct PreparedCommand {
  std::vector<std::string> argv;  // the program (landrun or bash) and its arguments
  std::string dir;
  std::vector<std::string> env;  // complete, each name once
  std::string stdin_text;
  std::string code;     // the bash command text, for the detached label
  int timeout = 0;      // seconds; 0 means no limit (negative ones arrive as 30)
  bool detach = false;  // hand over as soon as it has started
};

struct DetachHooks {
  std::function<void(int pid, const std::string& label)> on_detach;
  std::function<void(int pid, int exit_code)> on_exit;
};

inline constexpr std::size_t kRingSize = 65536;
inline constexpr std::size_t kErrorExcerpt = 8192;
inline constexpr std::size_t kLabelLimit = 80;

// The time-out a call gets: a negative one counts as 30 seconds.
inline int effectiveTimeout(int timeout) { return timeout < 0 ? 30 : timeout; }

// A detached command's label: cut to 77 bytes and "..." when longer than 80.
std::string cutLabel(std::string label);
// "bash -c <code>" as a label.
std::string commandLabel(const std::string& code);
// The output quoted in a failure message: the first 8192 bytes, then
// "\n[...truncated N bytes in error]" when there was more.
std::string errorExcerpt(const std::string& output);

// Runs `cmd` under `ctx`, streaming accepted output to `stream` (may be
// empty). Registers its detach signal in `table` before the start and
// empties the slot on every way out.
ExecResult runPrepared(const base::Context& ctx, PreparedCommand cmd, limitedWriter::Stream stream,
                       DetachedTable& table, const DetachHooks& hooks);

}  // namespace toolsrv
