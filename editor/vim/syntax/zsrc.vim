" Vim syntax file for willasm template sources (*.zsrc): one line per
" record; control records, conditions, answer references, in-line codes,
" escapes and comments.
if exists('b:current_syntax')
  finish
endif

" Escapes: \\ \s \t \n \r \| \xHH, and the length field \{FFF} and the
" raw line \~ at the start of a line.
syntax match zsrcBadEscape /\\./
syntax match zsrcEscape /\\[\\stnr|]/
syntax match zsrcEscape /\\x\x\x/
syntax match zsrcLengthField /^\\{.\{-}}/
syntax match zsrcRawLine /^\\\~.*$/

" Control records: ## in columns 1 and 2; column 3 the kind; a block
" condition IFnn?v in columns 4 to 9.
syntax match zsrcControl /^##.*$/ contains=zsrcControlKind,zsrcCondition,zsrcEscape,zsrcBadEscape
syntax match zsrcControlKind /\%(^##\)\@<=[!#%^]/ contained
syntax match zsrcCondition /\%(^##.\)\@<=IF[0-9 ][0-9].\S\?/ contained

" In the text: answer references (a blank before one digit reads as a
" zero), in-line conditions and their end, a
" forced line end, a centred line, a soft line end at the end of a record.
syntax match zsrcBadReference /@#../
syntax match zsrcReference /@#[ 0-9]\d/
syntax match zsrcInlineCode /%%IF\d\d\S\S/
syntax match zsrcInlineCode /%%END-IF/
syntax match zsrcCodeMark /#@!\|#C/
syntax match zsrcSoftEnd /\^$/

" A line that begins with ; makes no record (defined last: it wins over
" everything else on its line).
syntax match zsrcComment /^;.*$/

highlight default link zsrcComment Comment
highlight default link zsrcEscape SpecialChar
highlight default link zsrcBadEscape Error
highlight default link zsrcLengthField Special
highlight default link zsrcRawLine PreProc
highlight default link zsrcControl Statement
highlight default link zsrcControlKind Type
highlight default link zsrcCondition Conditional
highlight default link zsrcReference Identifier
highlight default link zsrcBadReference Error
highlight default link zsrcInlineCode Conditional
highlight default link zsrcCodeMark Special
highlight default link zsrcSoftEnd Delimiter

let b:current_syntax = 'zsrc'
