#!/usr/bin/env bash
# Flows the same words at width 65 with willasm's text flow and with GNU
# `fmt -w 65`, one after the other in one run, and prints words per second
# for each (best of three runs). Expects the benchmarks built in
# build-bench/ (or $BUILD_DIR); scripts/bench.sh builds them.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_DIR:-build-bench}
flow="$dir/bench/willasm_textflow"
[ -x "$flow" ] || { echo "error: $flow is missing; run scripts/bench.sh" >&2; exit 1; }
command -v fmt >/dev/null || { echo "error: fmt (coreutils) is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 2,000,000 words in paragraphs of 120 words, separated by empty lines.
awk 'BEGIN {
  split("the of and to my I give devise bequeath all property estate executor shall have power " \
        "without court order sell any real or personal trust for benefit children who survive " \
        "me by thirty days residue remainder in equal shares per stirpes guardian", w, " ")
  n = length(w); s = 1
  for (p = 0; p < 2000000 / 120; p++) {
    line = ""
    for (i = 0; i < 120; i++) {
      s = (s * 1103515245 + 12345) % 2147483648
      line = line w[int(s / 65536) % n + 1] ((i % 15 == 14) ? "\n" : " ")
    }
    printf "%s\n", line
  }
}' > "$work/words.txt"
words=$(wc -w < "$work/words.txt")

best() {  # best wall time of three runs of a filter, in seconds
  local t best=
  for _ in 1 2 3; do
    local start end
    start=$(date +%s%N)
    "$@" < "$work/words.txt" > "$work/out.txt"
    end=$(date +%s%N)
    t=$((end - start))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

ours=$(best "$flow")
theirs=$(best fmt -w 65)
awk -v w="$words" -v a="$ours" -v b="$theirs" 'BEGIN {
  printf "text flow at width 65, %d words:\n", w
  printf "  willasm text flow  %8.3f s  %12.0f words/s\n", a / 1e9, w / (a / 1e9)
  printf "  fmt -w 65          %8.3f s  %12.0f words/s\n", b / 1e9, w / (b / 1e9)
  printf "  willasm / fmt speed: %.2f\n", b / a
}'
