#!/usr/bin/env bash
# Compares the files a compile writes (program, listing, symbol file) between two builds of
# asm_compile_steps, over generated programs (plain passes and settled) and the examples:
#   bash scripts/asm_outputs_diff.sh OLD_BUILD_DIR NEW_BUILD_DIR [LINES...]
# The date line of the listing and of the symbol file is left out of the comparison.
set -uo pipefail
old=$1/bench/asm_compile_steps
new=$2/bench/asm_compile_steps
shift 2
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(1000 16384 30000 100000)
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
compare() {  # name, arguments...
  local name=$1
  shift
  ZX_ASM_KEEP="$tmp/old/$name" "$old" "$@" > "$tmp/old.$name.out" 2>&1
  ZX_ASM_KEEP="$tmp/new/$name" "$new" "$@" > "$tmp/new.$name.out" 2>&1
  for d in old new; do
    # The compile's report, without its times; the files, without their date lines.
    sed -E 's/[0-9.]+ ms//g; s/peak memory [0-9.]+ MB//; s/Time spent: [0-9.]+ seconds//' "$tmp/$d.$name.out" > "$tmp/$d.$name.report"
    for f in "$tmp/$d/$name"/*; do
      [ -e "$f" ] || continue
      case $f in
        *.txt) grep -avE '^\[ [0-9]{4}-[0-9]{2}-[0-9]{2}  --  [0-9:]{8} \]' "$f" > "$f.cmp" ;;
        *) cp "$f" "$f.cmp" ;;
      esac
    done
  done
  local files_old files_new
  files_old=$(cd "$tmp/old/$name" 2>/dev/null && ls)
  files_new=$(cd "$tmp/new/$name" 2>/dev/null && ls)
  if [ "$files_old" != "$files_new" ] || ! diff -q "$tmp/old.$name.report" "$tmp/new.$name.report" > /dev/null; then
    echo "DIFFERENT: $name (files or report)"
    failed=1
    return
  fi
  for f in "$tmp/old/$name"/*.cmp; do
    [ -e "$f" ] || continue
    if ! cmp -s "$f" "$tmp/new/$name/$(basename "$f")"; then
      echo "DIFFERENT: $name $(basename "$f" .cmp)"
      failed=1
      return
    fi
  done
  echo "same: $name ($(echo $files_new | wc -w) files)"
}
for n in "${sizes[@]}"; do
  compare "student$n" "$n" settle once
  compare "student$n-plain" "$n" plain once
done
compare forms16384 16384 forms once
for f in "$root"/examples/*.asm; do
  compare "$(basename "$f" .asm)" 0 file "$f" once
done
exit $failed
