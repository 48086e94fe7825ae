#!/usr/bin/env bash
# Installs everything the project needs to build, test and benchmark on Debian 12.
# This is the one place that knows package names; it is a quick no-op when all is present.
set -euo pipefail

apt_packages=(
  build-essential cmake ninja-build pkg-config clang-14 libclang-rt-14-dev
  nlohmann-json3-dev libyaml-cpp-dev libre2-dev libfmt-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  bash clangd golang-go gopls
  hyperfine bubblewrap util-linux procps iproute2
)
npm_packages=(intelephense)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
# Node.js may come from elsewhere with its own npm; take Debian's only when npm is absent.
command -v npm >/dev/null 2>&1 || apt_packages+=(nodejs npm)
for p in "${apt_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

for p in "${npm_packages[@]}"; do
  command -v "$p" >/dev/null 2>&1 || { echo "setup: installing $p (npm)" >&2; as_root npm install -g --silent "$p"; }
done
