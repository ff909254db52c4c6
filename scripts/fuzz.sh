#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan into build-fuzz/
# (or $BUILD_DIR), runs every committed input of fuzz/corpus/ once (the seeds
# and the inputs of fixed findings), then fuzzes each target for
# $FUZZ_SECONDS seconds (60 unless set). New inputs go to a scratch
# directory, not into the repository. Fails on any crash, hang (an input
# taking over 10 s), leak or sanitizer report, and leaves the input that
# showed it in $FUZZ_ARTIFACTS (build-fuzz/artifacts).
#   bash scripts/fuzz.sh [target...]     # targets: fuzz/*.cc without .cc
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --fuzz
dir=${BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
artifacts=${FUZZ_ARTIFACTS:-$dir/artifacts}
CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWILLASM_BUILD_FUZZERS=ON -DWILLASM_BUILD_TESTS=OFF >/dev/null
if [ "$#" -gt 0 ]; then targets=("$@"); else
  targets=(); for f in fuzz/fuzz_*.cc; do targets+=("$(basename "$f" .cc)"); done
fi
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"

mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for t in "${targets[@]}"; do
  corpus="fuzz/corpus/${t#fuzz_}"
  mkdir -p "$work/$t"
  opts=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$artifacts/$t-" -print_final_stats=1)
  echo "== $t: committed inputs"
  if ! "$dir/fuzz/$t" "${opts[@]}" -runs=0 "$corpus" > "$work/$t.log" 2>&1; then
    tail -40 "$work/$t.log"; status=1; continue
  fi
  echo "== $t: fuzzing for $seconds s"
  if "$dir/fuzz/$t" "${opts[@]}" -max_total_time="$seconds" "$work/$t" "$corpus" > "$work/$t.log" 2>&1; then
    grep -E "^(Done|stat::number_of_executed_units)" "$work/$t.log" || true
  else
    tail -60 "$work/$t.log"
    echo "error: $t failed; the input is in $artifacts/ (add it to $corpus/ once fixed)" >&2
    status=1
  fi
done
exit $status
