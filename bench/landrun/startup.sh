#!/usr/bin/env bash
# Start-up cost of landrun: `bash -c true` run bare, under landrun with the
# rules pelko-remote passes for its built-in default profile (also with --ldd
# --add-exec), under bubblewrap with equivalent binds, and under a static C
# program that only execs (the floor for a launcher built on glibc).
#
#   bash bench/landrun/startup.sh [build-dir]     (ROUNDS=10 of RUNS=300 each)
#
# Prints the median of each command over all rounds, which is steadier than
# the mean on a busy machine.
set -euo pipefail
cd "$(dirname "$0")/../.."
here=$PWD/bench/landrun
build=${1:-${PELKO_BUILD_DIR:-build}}
landrun=$(realpath "$build/bin/landrun")
rounds=${ROUNDS:-10}
runs=${RUNS:-300}
command -v hyperfine >/dev/null && command -v bwrap >/dev/null || {
  echo "startup.sh: needs hyperfine and bwrap (scripts/setup.sh installs them)" >&2
  exit 1
}

work=$(mktemp -d /var/tmp/landrun-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cwd" "$work/home/.cache" "$work/tools"
cd "$work/cwd"
export HOME=$work/home TMPDIR=/tmp PELKO_TOOLS_PATH=$work/tools

# The default profile's paths, expanded; only existing ones, sorted by length
# then bytes, as pelko-remote writes them.
entries=()
add() {
  local flag=$1 p
  shift
  for p in "$@"; do
    if [ -e "$p" ]; then entries+=("${#p} $p $flag"); fi
  done
}
add --ro /etc /proc /sys /dev "$HOME/.ssh/known_hosts" "$HOME/.gitconfig" "$HOME/.netrc"
add --rox /usr /lib /lib64 /bin /sbin "$HOME/go/bin" "$HOME/.cargo/bin" "$HOME/.local/bin" \
  "$HOME/.nvm" "$HOME/.pyenv" "$PELKO_TOOLS_PATH"
add --rw /dev/null /dev/zero /dev/urandom /dev/random
add --rwx "$PWD" "$TMPDIR" /tmp "$HOME/.cache" "$HOME/go" "$HOME/.cargo" "$HOME/.npm"
rules="--best-effort"
binds="--die-with-parent --clearenv --setenv PATH $PATH --setenv HOME $HOME --setenv TMPDIR $TMPDIR"
while read -r _ path flag; do
  rules+=" $flag $path"
  case $flag in
    --ro | --rox) binds+=" --ro-bind $path $path" ;;
    --rw) binds+=" --dev-bind $path $path" ;;
    --rwx) binds+=" --bind $path $path" ;;
  esac
done < <(printf '%s\n' "${entries[@]}" | LC_ALL=C sort -k1,1n -k2,2)
env_flags="--env PATH --env HOME --env TMPDIR --env GOPATH --env GOBIN --env PELKO_TOOLS_PATH --env SSH_AUTH_SOCK"
landrun_cmd="$landrun $rules --unrestricted-network $env_flags -- bash -c true"
ldd_cmd="$landrun --ldd --add-exec $rules --unrestricted-network $env_flags -- bash -c true"
bwrap_cmd="bwrap $binds bash -c true"
cc -O2 -static -o "$work/exec-only" "$here/exec_only.c"
floor_cmd="$work/exec-only bash -c true"

echo "landrun command: $landrun_cmd" >&2
# exec-only is a static C program that only execs bash: what any glibc-based
# launcher costs before it does anything.
# Other load on the machine drifts; short rounds that take the four commands
# in turn spread that drift evenly over them.
for round in $(seq "$rounds"); do
  hyperfine -N --style none --warmup 50 --runs "$runs" --export-json "$work/round-$round.json" \
    -n "bash -c true" "bash -c true" \
    -n "static C exec-only wrapper (floor)" "$floor_cmd" \
    -n "landrun (default profile)" "$landrun_cmd" \
    -n "landrun --ldd --add-exec" "$ldd_cmd" \
    -n "bwrap (same binds)" "$bwrap_cmd" >/dev/null
done

python3 - "$work"/round-*.json <<'PY'
import json, statistics, sys
times = {}
for path in sys.argv[1:]:
    for r in json.load(open(path))["results"]:
        times.setdefault(r["command"], []).extend(r["times"])
names = list(times)
base = statistics.median(times[names[0]])
print(f"| command | runs | median ms | mean ms | x bare bash (median) |")
print("|---|---|---|---|---|")
for n in names:
    t = times[n]
    m = statistics.median(t)
    print(f"| {n} | {len(t)} | {m*1e3:.2f} | {statistics.mean(t)*1e3:.2f} | {m/base:.2f} |")
PY
