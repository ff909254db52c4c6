" Template sources of willasm (zeptool pack turns them into template files).
autocmd BufNewFile,BufRead *.zsrc setfiletype zsrc
