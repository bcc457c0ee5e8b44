#!/usr/bin/env bash
# Builds Zentrix (release) and starts it; arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZX_TESTS=OFF -DZX_BENCH=OFF
cmake --build build-release
exec ./build-release/zentrix "$@"
