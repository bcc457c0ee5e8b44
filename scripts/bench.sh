#!/usr/bin/env bash
# Builds the benchmarks of bench/ alone in a Release build (build-bench/, no sanitizers, no tests)
# and runs every one of them. Arguments go to each benchmark program, for example
#   bash scripts/bench.sh --benchmark_filter=Integer
# Then callgrind counts the host instructions per emulated instruction of the processor
# workloads (workload_steps), with step-back recording off and on.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if ! command -v valgrind >/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends valgrind
fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZX_TESTS=OFF -DZX_SANITIZE=OFF "${launcher[@]}"
cmake --build build-bench --target zx_benchmarks
for b in build-bench/bench/*_bench; do
  echo "== $(basename "$b")"
  "$b" "$@"
done

# Host instructions per emulated instruction (callgrind's count of the stepping loop divided by
# the steps). A string element (one MOVSB, STOSW or LODSB) takes two or more steps: the string
# workload also gets its count per element.
steps=200000
echo "== callgrind: host instructions per emulated instruction ($steps steps)"
for w in integer string muldiv; do
  for r in off on; do
    out=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='zx::bench::runSteps*' \
          build-bench/bench/workload_steps "$w" "$r" "$steps" 2>&1)
    ir=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' <<<"$out")
    elements=$(sed -n 's/.* \([0-9]*\) string elements.*/\1/p' <<<"$out")
    line=$(awk -v ir="$ir" -v n="$steps" 'BEGIN { printf "%.1f per instruction", ir / n }')
    if [ "$w" = string ] && [ -n "$elements" ]; then
      line+=$(awk -v ir="$ir" -v e="$elements" 'BEGIN { printf ", %.1f per element", ir / e }')
    fi
    printf '%-8s recording %-3s %s\n' "$w" "$r" "$line"
  done
done

# The longest single step of a compile of a generated student's program (and of a second compile on
# the same assembler, as the editor's), at 1k, 10k, 30k and 100k lines.
echo "== the longest step of a compile"
for n in 1000 10000 30000 100000; do
  build-bench/bench/asm_compile_steps "$n"
done

# Host instructions of a whole compile of a generated student's program (asm_compile_steps) beside
# nasm assembling the same program, at 1k, 10k, 30k and 100k lines.
if command -v nasm >/dev/null; then
  echo "== callgrind: host instructions of a compile, ours and nasm's"
  tmp=$(mktemp -d)
  for n in 1000 10000 30000 100000; do
    build-bench/bench/asm_compile_steps "$n" nasm > "$tmp/p.asm"
    ours=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='zx::bench::compile_program*' \
           build-bench/bench/asm_compile_steps "$n" 2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
    theirs=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null nasm -f bin -o "$tmp/p.bin" "$tmp/p.asm" 2>&1 |
             sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
    awk -v n="$n" -v a="$ours" -v b="$theirs" 'BEGIN { printf "%7d lines: ours %.1f M, nasm %.1f M (%.2f)\n", n, a / 1e6, b / 1e6, a / b }'
  done
  rm -rf "$tmp"
fi

# Processor time (user + sys, the minimum of five runs) and peak memory (resident) of one compile as
# the editor runs it (asm_compile_steps ... once, a process of its own), beside nasm's process on the
# same program in nasm's syntax, the two run in turn: the assembler benchmark's 16,384-line program
# and the generated student's programs of 30k and 100k lines.
if command -v nasm >/dev/null && [ -x /usr/bin/time ]; then
  echo "== processor time and peak memory of a compile, ours and nasm's (minimum of 5 runs)"
  tmp=$(mktemp -d)
  steps=build-bench/bench/asm_compile_steps
  $steps 16384 forms nasm > "$tmp/forms.asm"
  $steps 30000 nasm > "$tmp/s30.asm"
  $steps 100000 nasm > "$tmp/s100.asm"
  for source in "16384 forms|16384 forms once|forms.asm" "30000 lines|30000 settle once|s30.asm" \
              "100000 lines|100000 settle once|s100.asm"; do
    IFS='|' read -r name args src <<<"$source"
    best_ours=999 best_nasm=999 rss_ours=0 rss_nasm=0
    for _ in 1 2 3 4 5; do
      read -r u s m < <({ /usr/bin/time -f "%U %S %M" $steps $args > /dev/null; } 2>&1 | tail -1)
      best_ours=$(awk -v a="$best_ours" -v t="$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')" 'BEGIN { print (t < a ? t : a) }')
      rss_ours=$m
      read -r u s m < <({ /usr/bin/time -f "%U %S %M" nasm -f bin -o "$tmp/out.bin" "$tmp/$src"; } 2>&1 | tail -1)
      best_nasm=$(awk -v a="$best_nasm" -v t="$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')" 'BEGIN { print (t < a ? t : a) }')
      rss_nasm=$m
    done
    awk -v n="$name" -v a="$best_ours" -v b="$best_nasm" -v c="$rss_ours" -v d="$rss_nasm" 'BEGIN {
      printf "%-13s processor time ours %.2f s, nasm %.2f s (%.2f); peak memory ours %.1f MB, nasm %.1f MB (%.1f x)\n",
             n, a, b, a / b, c / 1024, d / 1024, c / d }'
  done
  rm -rf "$tmp"
fi
