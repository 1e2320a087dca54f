# Runs inside `cmake --install` and cpack, where CMAKE_INSTALL_PREFIX is the prefix installed to
# (DESTDIR, if set, is added by file(INSTALL)). Fills that prefix into the files that name installed
# paths, compresses the manual page and the changelog as Debian wants them (gzip -9n: no name or
# time in the header), and installs them. The caller sets QUENBY_SOURCE_DIR, QUENBY_STAGE_DIR,
# PROJECT_VERSION and the folders QUENBY_BIN, QUENBY_MAN and QUENBY_DOC.
set(QUENBY_BINDIR "${CMAKE_INSTALL_PREFIX}/${QUENBY_BIN}")
set(QUENBY_EXAMPLES_DIR "${CMAKE_INSTALL_PREFIX}/${QUENBY_DOC}/examples")

# One staging folder per destination, so that two installations at once do not share files.
string(MD5 _key "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(_stage "${QUENBY_STAGE_DIR}/install-${_key}")
file(REMOVE_RECURSE "${_stage}")
file(MAKE_DIRECTORY "${_stage}/system")

configure_file("${QUENBY_SOURCE_DIR}/data/quenby.1.in" "${_stage}/quenby.1" @ONLY)
configure_file("${QUENBY_SOURCE_DIR}/data/changelog" "${_stage}/changelog" COPYONLY)
execute_process(COMMAND gzip -9nf "${_stage}/quenby.1" "${_stage}/changelog" COMMAND_ERROR_IS_FATAL ANY)
configure_file("${QUENBY_SOURCE_DIR}/contrib/systemd/quenby-backup.service.in"
               "${_stage}/quenby-backup.service" @ONLY)
configure_file("${QUENBY_SOURCE_DIR}/contrib/systemd/system/quenby-backup.service.in"
               "${_stage}/system/quenby-backup.service" @ONLY)
configure_file("${QUENBY_SOURCE_DIR}/contrib/cron/quenby.cron.in" "${_stage}/quenby.cron" @ONLY)

set(_mode FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(INSTALL "${_stage}/quenby.1.gz" DESTINATION "${CMAKE_INSTALL_PREFIX}/${QUENBY_MAN}/man1" ${_mode})
file(INSTALL "${_stage}/changelog.gz" DESTINATION "${CMAKE_INSTALL_PREFIX}/${QUENBY_DOC}" ${_mode})
file(INSTALL "${_stage}/quenby-backup.service" "${_stage}/quenby.cron"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/${QUENBY_DOC}/examples" ${_mode})
file(INSTALL "${_stage}/system/quenby-backup.service"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/${QUENBY_DOC}/examples/system" ${_mode})
file(REMOVE_RECURSE "${_stage}")
