-- Starts `zeptool lsp` for willasm template sources (filetype zsrc, the
-- *.zsrc files) and attaches every such buffer to it, with the calls of
-- Neovim 0.7 (vim.lsp.start_client and vim.lsp.buf_attach_client).
--
--   require('zeptool.lsp').setup({
--     case_dir = '/path/to/a/case',  -- hover and completion show its answers
--     cmd = { 'zeptool', 'lsp' },     -- the default
--     on_attach = function(client, bufnr) end,
--   })
local M = {}

function M.setup(opts)
  opts = opts or {}
  local cmd = vim.deepcopy(opts.cmd or { 'zeptool', 'lsp' })
  if opts.case_dir then
    vim.list_extend(cmd, { '--case', opts.case_dir })
  end
  local client_id = nil

  local function attach(bufnr)
    if client_id == nil or vim.lsp.client_is_stopped(client_id) then
      client_id = vim.lsp.start_client({
        name = 'zeptool',
        cmd = cmd,
        root_dir = vim.fn.fnamemodify(vim.api.nvim_buf_get_name(bufnr), ':p:h'),
        on_attach = opts.on_attach,
      })
    end
    if client_id ~= nil then
      vim.lsp.buf_attach_client(bufnr, client_id)
      -- <C-x><C-o> completes answer numbers, codes and control records.
      vim.bo[bufnr].omnifunc = 'v:lua.vim.lsp.omnifunc'
    end
  end

  local group = vim.api.nvim_create_augroup('zeptool_lsp', { clear = true })
  vim.api.nvim_create_autocmd('FileType', {
    group = group,
    pattern = 'zsrc',
    callback = function(args) attach(args.buf) end,
  })
  -- Buffers already open when setup runs.
  for _, bufnr in ipairs(vim.api.nvim_list_bufs()) do
    if vim.api.nvim_buf_is_loaded(bufnr) and vim.bo[bufnr].filetype == 'zsrc' then
      attach(bufnr)
    end
  end
end

return M
