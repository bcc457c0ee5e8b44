#!/usr/bin/env bash
# Builds Zentrix (release) and starts it; arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# "listing" and "symbol table" open their files through the desktop's opener (xdg-open).
if ! command -v xdg-open >/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends xdg-utils
fi
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZX_TESTS=OFF -DZX_BENCH=OFF
cmake --build build-release
exec ./build-release/zentrix "$@"
