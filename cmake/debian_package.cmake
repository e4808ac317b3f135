# The Debian package (`make deb`): CPack's DEB generator over the install rules, below /usr,
# the program stripped. The dependencies are read from the program itself (dpkg-shlibdeps), so
# they are right for the static build (none: the C library is linked in too, where its archive
# is installed) and for the shared one (libvterm, terminfo, the C++ run-time, the C library)
# alike. cmake/debian_layout.cmake puts the staged files where Debian keeps them before they
# are packed.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ondrel)
# The version the program shows (ondrel --version).
set(CPACK_PACKAGE_VERSION 1.00)
set(CPACK_PACKAGE_VENDOR "the Ondrel developers")
set(ONDREL_PACKAGE_MAINTAINER "The Ondrel developers <ondrel@invalid>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ONDREL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DOS-style command shell on an 80 x 25 text screen")
# The long description below the summary, one line each as CPack indents them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "ondrel runs natively in a Linux terminal: an 80 x 25 screen in code page 437,
a BIOS-like keyboard and 31 keyword commands over a host directory mapped as
drive C:, with every message, column and error number of the DOS shell kept.")
set(CPACK_DEBIAN_PACKAGE_SECTION shells)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/debian_layout.cmake)
include(CPack)
