/*
 * Turns the words after the program name into Options, or into an error that names the offending
 * word or flag. ParseCommandLine walks the words, looks each flag up in the kFlags table and
 * handles help, version and booleans itself; flags with a value go through ApplyValue, which
 * splits lists, checks the pieces and stores them. The first error ends parsing, so a caller never
 * gets half-filled Options. What is left after the flags becomes the command.
 */
#include "cmd/landrun/options.h"

#include <array>
#include <charconv>

#include "base/quote.h"

namespace landrun {
namespace {

// The kind decides both whether a flag takes a value and how that value is checked and stored.
enum class FlagKind {
  kPaths,  // a comma-separated list of paths
  kPorts,  // a comma-separated list of TCP ports
  kEnv,    // NAME or NAME=VALUE
  kLogLevel,
  kBool,
  kHelp,
  kVersion,
};

// One row of the flag table. The kind tells which of the last three fields counts; the others keep
// their defaults. The member pointers let one piece of code fill whichever Options field the row
// names.
struct FlagSpec {
  std::string_view name;
  FlagKind kind;
  PathMode mode = PathMode::kRead;                       // kPaths
  std::vector<std::uint16_t> Options::*ports = nullptr;  // kPorts
  bool Options::*flag = nullptr;                         // kBool
};

// Names are compared whole, so the order of rows doesn't matter. The 17 has to match the number of
// rows: a spare element would have an empty name, and "--=x" would match it.
const std::array<FlagSpec, 17> kFlags = {{
    {"ro", FlagKind::kPaths, PathMode::kRead},
    {"rox", FlagKind::kPaths, PathMode::kReadExec},
    {"rw", FlagKind::kPaths, PathMode::kReadWrite},
    {"rwx", FlagKind::kPaths, PathMode::kReadWriteExec},
    {"bind-tcp", FlagKind::kPorts, {}, &Options::bind_tcp},
    {"connect-tcp", FlagKind::kPorts, {}, &Options::connect_tcp},
    {"env", FlagKind::kEnv},
    {"log-level", FlagKind::kLogLevel},
    {"best-effort", FlagKind::kBool, {}, nullptr, &Options::best_effort},
    {"unrestricted-network", FlagKind::kBool, {}, nullptr, &Options::unrestricted_network},
    {"unrestricted-filesystem", FlagKind::kBool, {}, nullptr, &Options::unrestricted_filesystem},
    {"add-exec", FlagKind::kBool, {}, nullptr, &Options::add_exec},
    {"ldd", FlagKind::kBool, {}, nullptr, &Options::ldd},
    {"h", FlagKind::kHelp},
    {"help", FlagKind::kHelp},
    {"v", FlagKind::kVersion},
    {"version", FlagKind::kVersion},
}};

const FlagSpec* FindFlag(std::string_view name) {
  for (const FlagSpec& spec : kFlags) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

// Calls `each` for every comma-separated piece of `list`.
template <typename Each>
base::Status ForEachPiece(std::string_view list, Each each) {
  // Empty pieces are passed on for the callback to reject: "80,,81" gives "80", "" and "81", and
  // an empty list gives one empty piece. Without a comma, substr takes all that is left.
  while (true) {
    std::size_t comma = list.find(',');
    if (base::Status s = each(list.substr(0, comma)); !s.ok()) return s;
    if (comma == std::string_view::npos) return base::Ok();
    list.remove_prefix(comma + 1);
  }
}

base::Result<std::uint16_t> ParsePort(std::string_view flag, std::string_view text) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is not a digit, so "80x" is caught by the end
  // check. "-1" fails because an unsigned value takes no sign, 70000 parses but is over the limit,
  // and a number too big for unsigned sets ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 65535) {
    return base::Errorf("invalid port {} for --{}: want a number from 0 to 65535",
                        base::Quote(text), flag);
  }
  return static_cast<std::uint16_t>(value);
}

// Go's strconv.ParseBool, which is what `--flag=value` accepted for booleans.
base::Result<bool> ParseBool(std::string_view flag, std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == no) return false;
  }
  return base::Errorf("invalid boolean value {} for --{}", base::Quote(text), flag);
}

base::Result<LogLevel> ParseLogLevel(std::string_view text) {
  if (text == "error") return LogLevel::kError;
  if (text == "info") return LogLevel::kInfo;
  if (text == "debug") return LogLevel::kDebug;
  return base::Errorf("invalid log level {}: want error, info or debug", base::Quote(text));
}

// Path, port and env values are appended, so repeated flags add up, while a later --log-level
// replaces an earlier one. Pieces stored before a bad one stay in opts, which the caller then
// discards.
base::Status ApplyValue(const FlagSpec& spec, std::string_view value, Options& opts) {
  switch (spec.kind) {
    case FlagKind::kPaths:
      return ForEachPiece(value, [&](std::string_view path) -> base::Status {
        if (path.empty()) {
          // Quotes the whole list, since the empty piece alone would show nothing.
          return base::Errorf("empty path in --{} {}", spec.name, base::Quote(value));
        }
        opts.paths.push_back({std::string(path), spec.mode});
        return base::Ok();
      });
    case FlagKind::kPorts:
      return ForEachPiece(value, [&](std::string_view text) -> base::Status {
        base::Result<std::uint16_t> port = ParsePort(spec.name, text);
        if (!port.ok()) return std::move(port).error();
        (opts.*spec.ports).push_back(*port);
        return base::Ok();
      });
    case FlagKind::kEnv:
      // A variable needs a name, so "=x" is refused; "A=b=c" passes and is stored unsplit.
      if (value.empty() || value.front() == '=') {
        return base::Errorf("invalid --env {}: want NAME or NAME=VALUE", base::Quote(value));
      }
      opts.env.emplace_back(value);
      return base::Ok();
    case FlagKind::kLogLevel: {
      base::Result<LogLevel> level = ParseLogLevel(value);
      if (!level.ok()) return std::move(level).error();
      opts.log_level = *level;
      return base::Ok();
    }
    // ParseCommandLine deals with these kinds before it gets here.
    case FlagKind::kBool:
    case FlagKind::kHelp:
    case FlagKind::kVersion:
      break;
  }
  return base::Ok();
}

bool TakesValue(FlagKind kind) {
  return kind == FlagKind::kPaths || kind == FlagKind::kPorts || kind == FlagKind::kEnv ||
         kind == FlagKind::kLogLevel;
}

}  // namespace

base::Result<Options> ParseCommandLine(std::span<char* const> args, const Getenv& getenv) {
  Options opts;
  bool log_level_given = false;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string_view word = args[i];
    if (word == "--") {
      ++i;  // this one "--" ends the flags; a later one belongs to the command
      break;
    }
    // An empty word or a lone "-" is too short to be a flag and so starts the command.
    if (word.size() < 2 || word[0] != '-') break;  // the command starts here

    // One or two dashes, then the name, then an optional "=value".
    std::string_view name = word.substr(word[1] == '-' ? 2 : 1);
    // Splits at the first "=", so "--env=A=b=c" gives the name "env" and the value "A=b=c".
    std::size_t eq = name.find('=');
    // Kept apart from the value because "--rw=" has one that is empty: it must be rejected as
    // such, not replaced by the next word.
    bool has_value = eq != std::string_view::npos;
    std::string_view value = has_value ? name.substr(eq + 1) : std::string_view();
    if (has_value) name = name.substr(0, eq);

    const FlagSpec* spec = FindFlag(name);
    if (spec == nullptr) return base::Errorf("flag provided but not defined: {}", word);

    switch (spec->kind) {
      case FlagKind::kHelp:
        // Returns at once, leaving later words unchecked and the command empty, so callers must
        // look at action before using command.
        opts.action = Options::Action::kHelp;
        return opts;
      case FlagKind::kVersion:
        opts.action = Options::Action::kVersion;
        return opts;
      case FlagKind::kBool: {
        // A bare flag means true and never takes the next word. The last mention wins: "--ldd
        // --ldd=false" leaves it off.
        bool on = true;
        if (has_value) {
          base::Result<bool> parsed = ParseBool(spec->name, value);
          if (!parsed.ok()) return std::move(parsed).error();
          on = *parsed;
        }
        opts.*spec->flag = on;
        continue;
      }
      default:
        break;
    }
    if (TakesValue(spec->kind) && !has_value) {
      if (i + 1 >= args.size()) return base::Errorf("flag needs an argument: --{}", spec->name);
      // The next word is taken whatever it looks like: "--bind-tcp -1" reads "-1" as the port, and
      // even "--" would be consumed as a value.
      value = args[++i];
    }
    if (spec->kind == FlagKind::kLogLevel) log_level_given = true;
    if (base::Status s = ApplyValue(*spec, value, opts); !s.ok()) return std::move(s).error();
  }

  // i is at most args.size(), so when no words are left this is an empty span, which the next
  // check reports.
  opts.command = args.subspan(i);
  if (opts.command.empty()) return base::Error("missing command to run");

  // The environment is read just when the flag is absent, so a bad LANDRUN_LOG_LEVEL can't fail a
  // command line that sets its own level. An empty variable counts as unset.
  if (!log_level_given) {
    if (const char* level = getenv("LANDRUN_LOG_LEVEL"); level != nullptr && *level != '\0') {
      base::Result<LogLevel> parsed = ParseLogLevel(level);
      if (!parsed.ok()) return base::Wrap("LANDRUN_LOG_LEVEL", std::move(parsed).error());
      opts.log_level = *parsed;
    }
  }
  return opts;
}

// Nothing ties this text to kFlags, so a new or changed flag has to be edited in both places.
std::string_view UsageText() {
  return R"(Usage: landrun [flags] [--] command [args...]

Runs command under a Landlock sandbox. Only what the flags grant is reachable;
with no path flags nothing of the file system is, with no port flags no TCP
bind or connect is allowed. The command sees only the --env variables.

Flags (path and port flags repeat and take comma-separated lists):
  --ro PATH              read files and list directories
  --rox PATH             read and execute
  --rw PATH              read and write: create, remove, rename, truncate
  --rwx PATH             read, write and execute
  --bind-tcp PORT        allow binding TCP sockets to PORT (0-65535)
  --connect-tcp PORT     allow connecting TCP sockets to PORT (0-65535)
  --unrestricted-network     do not restrict TCP
  --unrestricted-filesystem  do not restrict the file system
  --env NAME[=VALUE]     pass NAME (the caller's value, or VALUE) to the command
  --add-exec             allow executing the command's own file
  --ldd                  allow its ELF interpreter and shared libraries
  --best-effort          enforce what the kernel supports instead of failing
  --log-level LEVEL      error (default), info or debug; also LANDRUN_LOG_LEVEL
  -h, --help             show this help
  -v, --version          show the version
)";
}

}  // namespace landrun
