#!/usr/bin/env bash
# The editor files as an author uses them: Neovim, headless, with the
# installed filetype detection and configuration only, opens a template
# source with a slip, shows zeptool lsp's diagnostic at its place, and
# clears it once the line is mended. Skipped (exit 77) without Neovim.
set -euo pipefail
build=$1
command -v nvim >/dev/null || { echo "SKIPPED: nvim is not installed (scripts/deps.sh installs neovim)"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/p" >/dev/null
mkdir -p "$scratch/home" "$scratch/src"
printf 'Café @#O5 ici @# 5^\n##\n\\|\n##!\n\\|\n' > "$scratch/src/WILL.zsrc"
cat > "$scratch/init.lua" <<EOF
vim.opt.runtimepath:prepend('$scratch/p/share/nvim/site')
vim.cmd('filetype on')
vim.cmd('syntax on')
require('zeptool.lsp').setup({ cmd = { '$scratch/p/bin/zeptool', 'lsp' } })
EOF
# Waits (polling, 20 s at most) for the diagnostics, writes them, mends the
# line and waits for them to go.
cat > "$scratch/probe.lua" <<EOF
local out = { 'filetype ' .. vim.bo.filetype }
-- The syntax of the slip and of a sound reference written with a blank.
for _, col in ipairs({ 7, 16 }) do
  table.insert(out, 'syntax ' .. col .. ' ' .. vim.fn.synIDattr(vim.fn.synID(1, col, 1), 'name'))
end
vim.wait(20000, function() return #vim.diagnostic.get(0) > 0 end, 20)
for _, d in ipairs(vim.diagnostic.get(0)) do
  table.insert(out, string.format('%d:%d: %s', d.lnum, d.col, d.message))
end
vim.api.nvim_buf_set_lines(0, 0, 1, false, { 'Café @#05 ici @# 5^' })
local cleared = vim.wait(20000, function() return #vim.diagnostic.get(0) == 0 end, 20)
table.insert(out, cleared and 'cleared' or 'not cleared')
vim.fn.writefile(out, '$scratch/result')
vim.cmd('qa!')
EOF
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share" \
  XDG_STATE_HOME="$scratch/home/.local/state" timeout 60 \
  nvim --headless -n -i NONE -u "$scratch/init.lua" "$scratch/src/WILL.zsrc" \
  -c "luafile $scratch/probe.lua" </dev/null >/dev/null 2>"$scratch/nvim-err" ||
  fail "nvim: $(cat "$scratch/nvim-err")"
result=$(cat "$scratch/result" 2>/dev/null) || fail "nvim wrote nothing: $(cat "$scratch/nvim-err")"
echo "$result"
echo "$result" | grep -qx "filetype zsrc" || fail "*.zsrc is not detected as zsrc"
echo "$result" | grep -qx "syntax 7 zsrcBadReference" || fail "@#O5 is not marked as a slip"
echo "$result" | grep -qx "syntax 16 zsrcReference" || fail "@# 5 (answer 5) is not marked as a reference"
# "Café " is six bytes: Neovim's columns count bytes, the server's UTF-16 units.
echo "$result" | grep -q '^0:6: answer reference "@#O5" inserts answer 0' || fail "no diagnostic at 0:6"
echo "$result" | grep -qx "cleared" || fail "the diagnostic stayed after the line was mended"
