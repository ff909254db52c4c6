#!/usr/bin/env bash
# Builds the benchmarks into build-bench/ (or $BUILD_DIR) and runs them: the
# record reader, the text flow, and whole TextFile runs of 10 MB and 100 MB
# templates (generated at run time in $TMPDIR; about 250 MB of disk). Then
# the text flow beside `fmt -w 65` on the same words. Not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --bench
dir=${BUILD_DIR:-build-bench}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWILLASM_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target willasm_bench willasm_textflow willasm
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$dir/bench/willasm_bench" --benchmark_out="$out" --benchmark_out_format=json "$@"
# The goal for growth: 10 times the template in at most 11 times the time.
awk '/"name": "BM_WholeTextFileRun\/10\// { s = 10 } /"name": "BM_WholeTextFileRun\/100\// { s = 100 }
  /"real_time":/ && s { gsub(/[^0-9.e+-]/, "", $2); t[s] = $2; s = 0 }
  END { if (t[10] > 0 && t[100] > 0)
          printf "whole run: 100 MB takes %.2f x the time of 10 MB (goal: at most 11)\n", t[100] / t[10] }' "$out"
echo
BUILD_DIR=$dir bash scripts/textflow-vs-fmt.sh
