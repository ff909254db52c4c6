#!/usr/bin/env bash
# The install tree: `cmake --install BUILD --prefix P` puts both programs,
# their PDF and print-service modules, the three man pages (compressed), the
# copyright, the changelog, the example case and the editor files for
# template sources in place; the installed programs answer --version, the
# man pages show with no warnings, the example runs from a copy of the
# installed folder (printed to a PDF too, and without the PDF module that
# says so), and `cpack -G DEB` makes a package that holds the same files,
# declares what they need at run time and that lintian finds nothing wrong
# with.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/p" >/dev/null
expected="bin/willasm
bin/zeptool
lib/willasm/modules/willasm-pdf.so
lib/willasm/modules/willasm-print-service.so
share/doc/willasm/changelog.gz
share/doc/willasm/copyright
share/doc/willasm/examples/AFF0.ZEP
share/doc/willasm/examples/AFF1.ZEP
share/doc/willasm/examples/AFF2.ZEP
share/doc/willasm/examples/DOCPAR.ZEP
share/doc/willasm/examples/INSTR.ZEP
share/doc/willasm/examples/README
share/doc/willasm/examples/TALO
share/doc/willasm/examples/WILL.ZEP
share/doc/willasm/examples/WillData.ZEP
share/doc/willasm/examples/templates/AFF0.zsrc
share/doc/willasm/examples/templates/AFF1.zsrc
share/doc/willasm/examples/templates/AFF2.zsrc
share/doc/willasm/examples/templates/INSTR.zsrc
share/doc/willasm/examples/templates/WILL.zsrc
share/man/man1/willasm.1.gz
share/man/man1/zeptool.1.gz
share/man/man5/willasm-templates.5.gz
share/nvim/site/ftdetect/zsrc.vim
share/nvim/site/lua/zeptool/lsp.lua
share/nvim/site/syntax/zsrc.vim
share/vim/vimfiles/ftdetect/zsrc.vim
share/vim/vimfiles/syntax/zsrc.vim
share/willasm/editor/zsrc.tmLanguage.json"
got=$(cd "$scratch/p" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$got" = "$expected" ] || fail "install tree is
$got"
[ -x "$scratch/p/bin/willasm" ] && [ -x "$scratch/p/bin/zeptool" ] || fail "programs not executable"
"$scratch/p/bin/willasm" --version | grep -q '^willasm [0-9]' || fail "installed willasm --version"
for page in "$scratch"/p/share/man/man*/*; do
  warnings=$(MANWIDTH=80 man --warnings=all -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
  warnings=$(zcat "$page" | groff -ww -man -z -Tutf8 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
# man finds the pages by name below the prefix.
MANPATH="$scratch/p/share/man" man -w willasm-templates >/dev/null || fail "man -w willasm-templates"

# The example, as its README says: a copy of the folder, TALO made
# executable, willasm run in it (and its packed templates are the sources').
cp -r "$scratch/p/share/doc/willasm/examples" "$scratch/example"
chmod +x "$scratch/example/TALO"
(cd "$scratch/example" && PATH="$scratch/p/bin:$PATH" willasm </dev/null >/dev/null 2>&1) ||
  fail "the example does not run from a copy of the installed folder"
grep -q "Will of Eleanor Ruth Marsh" "$scratch/example/Will.TXT" || fail "the example wrote no will"
# To the printer, attached to a PDF file: the installed program finds its
# PDF module; a copy of the install without it names what is missing.
sed -i 's/^2,1,0/1,1,0/' "$scratch/example/WillData.ZEP"
(cd "$scratch/example" && WILLASM_LPT1=pdf:will.pdf "$scratch/p/bin/willasm" </dev/null >/dev/null 2>&1) ||
  fail "the installed willasm does not print the example to a PDF"
head -c 5 "$scratch/example/will.pdf" | grep -q '%PDF-' || fail "the example printed no PDF"
# A copy of the install with its PDF module missing or not to be trusted:
# error 68 saying why, no PDF, no crash. Neither a module beside the program
# nor one in the folder it runs in stands in for a missing one.
pdf_module=lib/willasm/modules/willasm-pdf.so
broken_cases=(
  "rm $pdf_module; cp $scratch/p/$pdf_module $scratch/example/|willasm-pdf.so is not installed"
  "mv $pdf_module bin/|willasm-pdf.so is not installed"
  "head -c 20000 $scratch/p/$pdf_module >$pdf_module|willasm-pdf.so is cut short"
  "chmod o+w $pdf_module|willasm-pdf.so may be changed by others"
  "chmod o+w lib/willasm/modules|modules may be changed by others"
)
# Writable by the group the program runs in (a umask of 002) is the user's
# own; by another group, or owned by another user, it is not.
chmod -R g+w "$scratch/p/lib/willasm/modules"
(cd "$scratch/example" && WILLASM_LPT1=pdf:will.pdf "$scratch/p/bin/willasm" </dev/null >/dev/null 2>&1) ||
  fail "willasm does not load a module writable by its own group"
chmod -R g-w "$scratch/p/lib/willasm/modules"
[ "$(id -u)" -ne 0 ] || broken_cases+=(
  "chown nobody $pdf_module|willasm-pdf.so belongs to nobody"
  "chgrp nogroup lib/willasm/modules; chmod g+w lib/willasm/modules|modules may be changed by others")
for case in "${broken_cases[@]}"; do
  rm -rf "$scratch/without" "$scratch/example/will.pdf" "$scratch/example/willasm-pdf.so"
  cp -r "$scratch/p" "$scratch/without"
  (cd "$scratch/without" && eval "${case%%|*}")
  status=0
  (cd "$scratch/example" && WILLASM_LPT1=pdf:will.pdf "$scratch/without/bin/willasm" </dev/null \
    >/dev/null 2>"$scratch/err") || status=$?
  [ "$status" -eq 68 ] && [ ! -e "$scratch/example/will.pdf" ] ||
    fail "willasm after '${case%%|*}': status $status"
  grep -q "${case#*|}" "$scratch/err" || fail "willasm after '${case%%|*}' says: $(cat "$scratch/err")"
done
rm -f "$scratch/example/willasm-pdf.so"
for t in "$scratch"/example/templates/*.zsrc; do
  name=$(basename "$t" .zsrc)
  "$scratch/p/bin/zeptool" pack "$t" -o "$scratch/$name.ZEP" >/dev/null
  cmp -s "$scratch/$name.ZEP" "$scratch/example/$name.ZEP" || fail "$name.ZEP is not its source packed"
done

cpack -G DEB -B "$scratch/deb" --config "$build/CPackConfig.cmake" >/dev/null
deb=$(ls "$scratch"/deb/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for need in libc6 libcairo2 libfontconfig1 libcups2 fonts-dejavu-core; do
  echo "$depends" | grep -q "$need" || fail "Depends lacks $need: $depends"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's|^\./usr/||' | LC_ALL=C sort)
[ "$contents" = "$expected" ] || fail "package holds
$contents"
command -v lintian >/dev/null || fail "lintian is not installed (scripts/deps.sh installs it)"
findings=$(lintian --tag-display-limit 0 --fail-on error,warning "$deb" 2>/dev/null) ||
  fail "lintian: $findings"
echo "install tree and package ok"
