#!/usr/bin/env bash
# Start-up cost of landrun: `bash -c true` run bare, under landrun with the
# rules pelko-remote passes for its built-in default profile (also with --ldd
# --add-exec), and under bubblewrap with equivalent binds.
#
#   bash bench/landrun/startup.sh [build-dir]     (RUNS=3000 by default)
#
# Prints hyperfine's table and the median of each command, which is steadier
# than the mean on a busy machine.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-${PELKO_BUILD_DIR:-build}}
landrun=$(realpath "$build/bin/landrun")
runs=${RUNS:-3000}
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

echo "landrun command: $landrun_cmd" >&2
hyperfine -N --warmup 200 --runs "$runs" --export-json "$work/result.json" \
  -n "bash -c true" "bash -c true" \
  -n "landrun (default profile)" "$landrun_cmd" \
  -n "landrun --ldd --add-exec" "$ldd_cmd" \
  -n "bwrap (same binds)" "$bwrap_cmd"

python3 - "$work/result.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
base = results[0]["median"]
print("\n| command | median ms | mean ms | x bare bash (median) |")
print("|---|---|---|---|")
for r in results:
    print(f"| {r['command']} | {r['median']*1e3:.2f} | {r['mean']*1e3:.2f} | {r['median']/base:.2f} |")
PY
