# The Debian package: scripts/package.sh builds the program and gives build/quenby_<version>_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenby)
set(CPACK_PACKAGE_VENDOR "Velquist, Inc.")
set(CPACK_PACKAGE_CONTACT "Quenby maintainers <quenby@velquist.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "back up the recordings of a call logger")
# Debian wraps the long description at 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Quenby copies the day folders of a call logger's recording tree that fall\n\
inside a window of days into a destination with the same layout, copying only\n\
new and newer files, and writes a run log. It runs from a desktop window or\n\
unattended from cron or a systemd timer.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY quenby)
# The package always installs to /usr, whatever prefix the build was configured with. DESTDIR
# staging lets the install step fill /usr, not the staging folder, into the files that name paths.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Only the libraries the program links, as dpkg-shlibdeps finds them: libqt6gui6 brings the xcb
# and offscreen platform plugins it loads.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# cpack installs without building first: scripts/package.sh builds just what the package holds,
# and `make install` never rebuilds the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
