#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks need.
# Does nothing when all of them are present already.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 libsodium-dev libfmt-dev libcli11-dev nlohmann-json3-dev
  libssl-dev                                 # SHA-256 of the transfer files (libcrypto)
  libpq-dev postgresql postgresql-client     # the server store; the tests' throwaway cluster
  qt6-base-dev qt6-qpa-plugins fonts-dejavu-core
  binutils-mingw-w64-x86-64 cpp
  xvfb xauth
  pandoc                                     # the man pages
  librsvg2-bin                               # the program icon's PNG sizes, from its SVG
  dpkg-dev file desktop-file-utils systemd   # the packages, the desktop entry, the service's score
  clang libclang-rt-14-dev  # the fuzz build of the resource reader
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
