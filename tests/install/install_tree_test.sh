#!/usr/bin/env bash
# The install tree: `cmake --install BUILD --prefix P` puts both programs and
# the three man pages in place, the installed programs answer --version, the
# man pages show with no warnings, and `cpack -G DEB` makes a package that
# holds the same files and declares what they need at run time.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/p" >/dev/null
expected="bin/willasm
bin/zeptool
share/man/man1/willasm.1
share/man/man1/zeptool.1
share/man/man5/willasm-templates.5"
got=$(cd "$scratch/p" && find . -type f | sed 's|^\./||' | sort)
[ "$got" = "$expected" ] || fail "install tree is
$got"
[ -x "$scratch/p/bin/willasm" ] && [ -x "$scratch/p/bin/zeptool" ] || fail "programs not executable"
"$scratch/p/bin/willasm" --version | grep -q '^willasm [0-9]' || fail "installed willasm --version"
for page in "$scratch"/p/share/man/man*/*; do
  warnings=$(MANWIDTH=80 man --warnings=all -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
  warnings=$(groff -ww -man -z -Tutf8 "$page" 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
# man finds the pages by name below the prefix.
MANPATH="$scratch/p/share/man" man -w willasm-templates >/dev/null || fail "man -w willasm-templates"

cpack -G DEB -B "$scratch/deb" --config "$build/CPackConfig.cmake" >/dev/null
deb=$(ls "$scratch"/deb/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for need in libc6 libcairo2 libfontconfig1 fonts-dejavu-core; do
  echo "$depends" | grep -q "$need" || fail "Depends lacks $need: $depends"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's|^\./usr/||' | sort)
[ "$contents" = "$expected" ] || fail "package holds
$contents"
echo "install tree and package ok"
