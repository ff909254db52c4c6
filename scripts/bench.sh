#!/usr/bin/env bash
# Builds the benchmarks into build-bench/ (or $BUILD_DIR) and runs them: the
# record reader, the text flow, whole Will.TXT runs of 10, 40 and 100 MB
# templates, the one-pass reference flow and the printer target on the 40 MB
# template (generated at run time in $TMPDIR; about 450 MB of disk). Then
# zeptool test on 1000 cases of the example templates (CPU per case) and on
# 4000 with one job against all, the example run's start against a program
# that only sets up the terminal library, the PDF port's peak memory for a
# 1 MB and a 40 MB will, zeptool lsp from a change to its diagnostics on a
# 100 KB source, then each goal beside its figure (or why it could not be
# measured on this machine), and the text flow beside `fmt -w 65` on the
# same words. Not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --bench
dir=${BUILD_DIR:-build-bench}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWILLASM_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target willasm_bench willasm_textflow willasm zeptool \
  willasm_terminal_setup_only
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$dir/bench/willasm_bench" --benchmark_out="$out" --benchmark_out_format=json "$@"
# The goals, from the JSON output: each value is keyed by the row's name up
# to its first "/" and its argument. Each goal stands beside its figure, or
# says why it could not be measured here.
echo
awk '
  /"name":/ { n = $2; gsub(/[",]/, "", n); split(n, p, "/"); row = p[1] "/" p[2] }
  /"(real_time|peak_RSS_MB|will_txt_over_reference|printer_over_will_txt|cpu_ms_per_case|all_over_one_job|over_terminal_setup)":/ {
    k = $1; gsub(/[":]/, "", k); v = $2; gsub(/[^0-9.e+-]/, "", v); val[row, k] = v }
  /"error_message":/ { m = $0; sub(/^[^:]*: *"/, "", m); sub(/",?$/, "", m); why[row] = m }
  function goal(text, figure, target, r) {
    if (figure != "") printf "  %-44s %8s  (%s)\n", text, figure, target
    else printf "  %-44s %8s  (%s)\n", text, "-", target ", not measured: " (why[r] != "" ? why[r] : "the row did not run")
  }
  function f(r, k, fmt) { return val[r, k] != "" ? sprintf(fmt, val[r, k]) : "" }
  END {
    printf "goals (40 MB template where not said):\n"
    goal("Will.TXT run / one-pass reference flow", f("BM_ReferenceFlow/40", "will_txt_over_reference", "%.2f"), "at most 1.3", "BM_ReferenceFlow/40")
    goal("printer target / Will.TXT run", f("BM_WholePrinterRun/40", "printer_over_will_txt", "%.2f"), "at most 1.2", "BM_WholePrinterRun/40")
    t10 = val["BM_WholeTextFileRun/10", "real_time"]; t100 = val["BM_WholeTextFileRun/100", "real_time"]
    goal("100 MB / 10 MB Will.TXT time", t10 > 0 && t100 > 0 ? sprintf("%.2f", t100 / t10) : "", "at most 10.5", "BM_WholeTextFileRun/100")
    line = ""
    split("10 40 100", sizes, " ")
    for (i = 1; i <= 3; i++)
      if ((m = val["BM_WholeTextFileRun/" sizes[i], "peak_RSS_MB"]) != "")
        line = line (line == "" ? "" : " ") sprintf("%.1f", m)
    goal("Will.TXT peak memory, MB, 10/40/100 MB", line, "flat: the same at every size", "BM_WholeTextFileRun/10")
    goal("example run to TALO / terminal set-up only", f("BM_StartUp/0", "over_terminal_setup", "%.2f"), "at most 2.5", "BM_StartUp/0")
    p1 = val["BM_PdfRun/1", "peak_RSS_MB"]; p40 = val["BM_PdfRun/40", "peak_RSS_MB"]
    goal("PDF peak memory, 40 MB / 1 MB will", p1 > 0 && p40 > 0 ? sprintf("%.2f", p40 / p1) : "", p1 > 0 && p40 > 0 ? sprintf("at most 2; %.1f and %.1f MB", p1, p40) : "at most 2", "BM_PdfRun/40")
    goal("zeptool test, CPU per case, ms", f("BM_ZeptoolTest/1000", "cpu_ms_per_case", "%.3f"), "well under 1; 1000 example cases", "BM_ZeptoolTest/1000")
    goal("zeptool test, all processors / --jobs 1", f("BM_ZeptoolJobs/4000", "all_over_one_job", "%.2f"), "at least 5; 4000 cases, 8 processors or more", "BM_ZeptoolJobs/4000")
    goal("zeptool lsp, change to diagnostics, ms", f("BM_LspChange/100", "real_time", "%.1f"), "at most 300; a 100 KB source", "BM_LspChange/100")
  }' "$out"
echo
BUILD_DIR=$dir bash scripts/textflow-vs-fmt.sh
