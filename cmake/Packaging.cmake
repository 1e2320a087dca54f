# The Debian package: cpack --config build/CPackConfig.cmake gives quenby_<version>_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenby)
set(CPACK_PACKAGE_VENDOR "Velquist, Inc.")
set(CPACK_PACKAGE_CONTACT "Quenby maintainers <quenby@velquist.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "back up the recordings of a call logger")
set(CPACK_PACKAGE_DESCRIPTION
    "Quenby copies the day folders of a call logger's recording tree that fall inside a window of days\n\
into a destination with the same layout, copying only new and newer files, and writes a run log.\n\
It runs from a desktop window or unattended from cron or a systemd timer.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY quenby)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt 6 and C++ runtime libraries the program links, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_STRIP_FILES ON)
include(CPack)
