#!/usr/bin/env bash
# The example cases give their approved outputs, with the example templates
# as sources and as the build packed them, and between them they output
# every block, leave out every block under a condition, and hold and fail
# every in-line condition of the templates.
# Usage: example_cases_test.sh ZEPTOOL SOURCE_DIR BINARY_DIR
set -euo pipefail
zeptool=$1 src=$2 bin=$3
out=$(mktemp)
trap 'rm -f "$out"' EXIT

status=0
"$zeptool" test "$src/examples/templates" "$src/examples/cases" --coverage --fail-under 100 \
  >"$out" || status=$?
cat "$out"
if [ "$status" != 0 ]; then
  echo "FAIL: zeptool test exited with $status" >&2
  exit 1
fi
if grep -E ': (block never (output|left out)|condition .* never (held|failed|met))' "$out" >&2; then
  echo "FAIL: the example cases leave the clauses above untested" >&2
  exit 1
fi
"$zeptool" test "$bin/examples" "$src/examples/cases"
