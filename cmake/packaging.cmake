# What `cmake --install` puts in place, and the Debian package `cpack -G DEB`
# makes of it: the programs, their man pages (compressed), the copyright and
# changelog, the example case with its template sources, and the editor
# files for template sources.
install(TARGETS willasm zeptool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The modules a run loads when it prints to a PDF or the print service.
install(TARGETS willasm_pdf_module willasm_print_service_module
        LIBRARY DESTINATION ${WILLASM_MODULE_INSTALL_DIR})

set(WILLASM_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/willasm)
set(package_dir ${PROJECT_BINARY_DIR}/package)
configure_file(${PROJECT_SOURCE_DIR}/cmake/package/changelog.in ${package_dir}/changelog @ONLY)

# gzip -9n: compressed as Debian wants it, the same bytes on every build.
set(compressed)
foreach(page willasm.1 zeptool.1 willasm-templates.5 changelog)
  if(page STREQUAL changelog)
    set(source ${package_dir}/changelog)
  else()
    set(source ${PROJECT_SOURCE_DIR}/man/${page})
  endif()
  add_custom_command(
    OUTPUT ${package_dir}/${page}.gz
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${source} ${package_dir}/${page}.gz
    DEPENDS ${source}
    VERBATIM)
  list(APPEND compressed ${package_dir}/${page}.gz)
endforeach()
add_custom_target(package_files ALL DEPENDS ${compressed})

install(FILES ${package_dir}/willasm.1.gz ${package_dir}/zeptool.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${package_dir}/willasm-templates.5.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/package/copyright ${package_dir}/changelog.gz
        DESTINATION ${WILLASM_DOC_DIR})

# The example case: the case files, the packed templates and their sources,
# and how to run them from a copy (TALO is made executable there).
install(FILES ${PROJECT_SOURCE_DIR}/examples/WillData.ZEP ${PROJECT_SOURCE_DIR}/examples/DOCPAR.ZEP
              ${PROJECT_SOURCE_DIR}/examples/TALO
        DESTINATION ${WILLASM_DOC_DIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/package/examples-README
        DESTINATION ${WILLASM_DOC_DIR}/examples RENAME README)
foreach(name INSTR WILL AFF1 AFF2 AFF0)
  install(FILES ${PROJECT_BINARY_DIR}/examples/${name}.ZEP DESTINATION ${WILLASM_DOC_DIR}/examples)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/templates/${name}.zsrc
          DESTINATION ${WILLASM_DOC_DIR}/examples/templates)
endforeach()

# The editor files for template sources: filetype detection and syntax for
# Vim and Neovim where each looks for them, the Neovim configuration that
# starts zeptool lsp, and a TextMate grammar for the editors that read one.
set(editor_dir ${PROJECT_SOURCE_DIR}/editor)
foreach(vimfiles ${CMAKE_INSTALL_DATAROOTDIR}/vim/vimfiles ${CMAKE_INSTALL_DATAROOTDIR}/nvim/site)
  install(FILES ${editor_dir}/vim/ftdetect/zsrc.vim DESTINATION ${vimfiles}/ftdetect)
  install(FILES ${editor_dir}/vim/syntax/zsrc.vim DESTINATION ${vimfiles}/syntax)
endforeach()
install(FILES ${editor_dir}/nvim/lua/zeptool/lsp.lua
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/nvim/site/lua/zeptool)
install(FILES ${editor_dir}/textmate/zsrc.tmLanguage.json
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/willasm/editor)

set(CPACK_PACKAGE_NAME willasm)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "document assembly of a will-preparation package, with its template tool")
# The extended description (the generator puts the summary above it).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "willasm is the document-assembly stage of a will-preparation package: it
merges the answers of a case into five templates (instructions, the will,
its affidavits), lays out the pages and prints them, writes them to a text
file, or shows them in a viewer on the terminal. Printing goes to a printer
device, a file, a print command, a PDF file or the print service.
zeptool is the template author's tool: it packs, unpacks, checks and
renders templates; zeptool lsp checks a template source in the editor as it
is typed (Vim and Neovim files and a TextMate grammar are included). An
example case with its template sources is in
/usr/share/doc/willasm/examples.")
set(CPACK_PACKAGE_CONTACT "willasm maintainers <maintainers@willasm.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the programs and their modules link (libc, libstdc++,
# libtinfo; cairo, fontconfig, FreeType, the print service's client library
# libcups) as dpkg-shlibdeps finds them; the PDF port's font is no library, so it is
# named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
# The print service for cups: ports, its client commands for |lp.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups, cups-client")
include(CPack)
