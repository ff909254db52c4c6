#!/usr/bin/env bash
# Builds willasm and runs it on the example case in build/example-run/,
# which then holds the Will.TXT of the example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
dir=${BUILD_DIR:-build}
run="$dir/example-run"
rm -rf "$run" && mkdir -p "$run"
cp examples/WillData.ZEP examples/DOCPAR.ZEP examples/TALO "$dir"/examples/*.ZEP "$run"/
chmod +x "$run/TALO"
(cd "$run" && "$OLDPWD/$dir/src/run/willasm")
echo "Will.TXT written to $run/Will.TXT"
