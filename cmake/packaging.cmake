# What `cmake --install` puts in place, and the Debian package `cpack -G DEB`
# makes of it.
install(TARGETS willasm zeptool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/willasm.1 ${PROJECT_SOURCE_DIR}/man/zeptool.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/man/willasm-templates.5
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

set(CPACK_PACKAGE_NAME willasm)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "document assembly of a will-preparation package, with its template tool")
set(CPACK_PACKAGE_CONTACT "willasm maintainers <maintainers@willasm.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the programs link (libc, libstdc++, libtinfo, cairo,
# fontconfig, FreeType) as dpkg-shlibdeps finds them; the PDF port's font is
# no library, so it is named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client")
include(CPack)
