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
csv=$(mktemp)
trap 'rm -f "$csv"' EXIT
"$dir/bench/willasm_bench" --benchmark_out="$csv" --benchmark_out_format=csv "$@"
# The goal for growth: 10 times the template in at most 11 times the time.
awk -F, '/BM_WholeTextFileRun\/10\// { t10 = $3 } /BM_WholeTextFileRun\/100\// { t100 = $3 }
  END { if (t10 > 0 && t100 > 0)
          printf "whole run: 100 MB takes %.2f x the time of 10 MB (goal: at most 11)\n", t100 / t10 }' "$csv"
echo
BUILD_DIR=$dir bash scripts/textflow-vs-fmt.sh
