# `make package`: a Debian package of the program, its desktop entry, icon
# and AppStream metadata, with its library dependencies worked out by
# dpkg-shlibdeps.
include(GNUInstallDirs)

# Debian wants a copyright file and a changelog in every package, and a
# manual page for every program, the last two compressed.
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/posfilter.1.in ${CMAKE_BINARY_DIR}/package/posfilter.1 @ONLY)
foreach(document changelog posfilter.1)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/${document}.gz
    COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/package/${document} > ${CMAKE_BINARY_DIR}/package/${document}.gz
    DEPENDS ${CMAKE_BINARY_DIR}/package/${document} VERBATIM)
endforeach()
add_custom_target(posfilter_package_documents ALL
  DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz ${CMAKE_BINARY_DIR}/package/posfilter.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/package/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_BINARY_DIR}/package/posfilter.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME posfilter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "posfilter developers <posfilter@posfilter.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep the numbers greater than zero from a typed list")
set(CPACK_PACKAGE_DESCRIPTION "posfilter is a small program with one window. Type whole numbers separated by
spaces into the upper field and click the button: the lower field shows the
numbers greater than zero, separated by commas. Each run passes its data
through the files t1.txt and t2.txt in the program's working directory.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without the first the window still opens on a Wayland desktop, through
# XWayland; without the second Qt's own texts (the edit menu, the box's
# button) stay in English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
