#!/usr/bin/env bash
# Builds the benchmarks into build-bench/ (or $BUILD_DIR) and runs them: the
# record reader, the text flow, whole Will.TXT runs of 10, 40 and 100 MB
# templates, the one-pass reference flow and the printer target on the 40 MB
# template (generated at run time in $TMPDIR; about 450 MB of disk). Then
# zeptool test on 1000 cases of the example templates (CPU per case), then
# zeptool lsp from a change to its diagnostics on a 100 KB source, then
# the ratios against the speed goals, and the text flow beside `fmt -w 65`
# on the same words. Not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --bench
dir=${BUILD_DIR:-build-bench}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWILLASM_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target willasm_bench willasm_textflow willasm zeptool
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$dir/bench/willasm_bench" --benchmark_out="$out" --benchmark_out_format=json "$@"
# The goals, from the JSON output: each value is keyed by the row's name up
# to its first "/" and its argument.
echo
awk '
  /"name":/ { n = $2; gsub(/[",]/, "", n); split(n, p, "/"); row = p[1] "/" p[2] }
  /"(real_time|peak_RSS_MB|will_txt_over_reference|printer_over_will_txt|cpu_ms_per_case)":/ {
    k = $1; gsub(/[":]/, "", k); v = $2; gsub(/[^0-9.e+-]/, "", v); val[row, k] = v }
  END {
    printf "goals (40 MB template where not said):\n"
    if ((r = val["BM_ReferenceFlow/40", "will_txt_over_reference"]) != "")
      printf "  Will.TXT run / reference flow:   %5.2f  (at most 2)\n", r
    if ((r = val["BM_WholePrinterRun/40", "printer_over_will_txt"]) != "")
      printf "  printer target / Will.TXT run:   %5.2f  (at most 1.2)\n", r
    t10 = val["BM_WholeTextFileRun/10", "real_time"]; t100 = val["BM_WholeTextFileRun/100", "real_time"]
    if (t10 > 0 && t100 > 0)
      printf "  100 MB / 10 MB Will.TXT time:    %5.2f  (at most 10.5)\n", t100 / t10
    line = ""
    split("10 40 100", sizes, " ")
    for (i = 1; i <= 3; i++)
      if ((m = val["BM_WholeTextFileRun/" sizes[i], "peak_RSS_MB"]) != "")
        line = line sprintf("  %s MB: %.1f", sizes[i], m)
    if (line != "") printf "  peak memory, MB:%s  (flat: the same at every size)\n", line
    if ((r = val["BM_ZeptoolTest/1000", "cpu_ms_per_case"]) != "")
      printf "  zeptool test, CPU per case:      %5.3f ms  (well under 1; 1000 example cases)\n", r
    if ((r = val["BM_LspChange/100", "real_time"]) != "")
      printf "  zeptool lsp, change to diagnostics: %5.1f ms  (at most 300; a 100 KB source)\n", r
  }' "$out"
echo
BUILD_DIR=$dir bash scripts/textflow-vs-fmt.sh
