#!/usr/bin/env bash
# Builds the benchmarks of bench/ alone in a Release build (build-bench/, no sanitizers, no tests)
# and runs every one of them. Arguments go to each benchmark program, for example
#   bash scripts/bench.sh --benchmark_filter=Integer
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZX_TESTS=OFF -DZX_SANITIZE=OFF "${launcher[@]}"
cmake --build build-bench --target zx_benchmarks
for b in build-bench/bench/*_bench; do
  echo "== $(basename "$b")"
  "$b" "$@"
done
