#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Without root (and without sudo) it names the missing packages and fails.
set -euo pipefail

need=(cmake g++ make ninja-build pkg-config libgtest-dev libgmock-dev libncurses-dev tmux
      # the PDF printer port: cairo, fontconfig, FreeType and its font
      libcairo2-dev libfontconfig-dev libfreetype-dev fonts-dejavu-core
      # the print service's port: its client library; the tests run a service of their own
      libcups2-dev cups-daemon
      # zeptool lsp's JSON; the editor the tests drive it from
      nlohmann-json3-dev neovim
      # the tests: PDFs read back, man pages checked, the package built
      poppler-utils man-db groff-base dpkg-dev file lintian
      # zeptool's coverage and test reports read back: genhtml, xmllint
      lcov libxml2-utils
      # the terminal tests: a Latin-1 locale compiled with localedef
      locales)
case "${1:-}" in
  --bench) need+=(libbenchmark-dev) ;;
  --fuzz) need+=(clang libclang-rt-14-dev) ;;  # libFuzzer and the sanitizer runtimes
esac

missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
elif command -v sudo >/dev/null 2>&1; then
  sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "error: these Debian packages are missing: ${missing[*]} (install them with apt-get)" >&2
  exit 1
fi
