#!/usr/bin/env bash
# Builds Zentrix with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Line tables are all the sanitizers' reports need; lld links the large test programs in a
# fraction of the default linker's time.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DZX_SANITIZE=ON \
      -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld
cmake --build build-test
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-test --output-on-failure -j"$(nproc)"
