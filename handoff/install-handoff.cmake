# Installs the hand-off's files that name other installed files: the units,
# the generator, the maker of a new board and the
# default of the board's settings file (P/share/kestrel/kestrel.conf). Run at
# install time, so that `cmake --install --prefix P` writes units that run
# P/bin/kestrel and read the settings from /etc for the prefix /usr (as the
# package has it) and from P/etc otherwise; install-settings.cmake puts the
# file there.
# Expects KESTREL_HANDOFF_SOURCE, KESTREL_SKELETON_SOURCE, KESTREL_HANDOFF_STAGE
# and KESTREL_GENERATOR_DIR (the generators' directory of this machine's
# systemd, for the prefix /usr).
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(prefix STREQUAL "/usr")
  set(sysconf "/etc")
else()
  set(sysconf "${prefix}/etc")
endif()
set(KESTREL_BINDIR "${prefix}/bin")
set(KESTREL_BINARY "${prefix}/bin/kestrel")
set(KESTREL_CONF "${sysconf}/kestrel/kestrel.conf")
file(READ "${KESTREL_HANDOFF_SOURCE}/hardening.conf" KESTREL_HARDENING)
string(STRIP "${KESTREL_HARDENING}" KESTREL_HARDENING)

set(stage "${KESTREL_HANDOFF_STAGE}/install")
file(REMOVE_RECURSE "${stage}")
foreach(name kestrel-node@.service kestrel-node-cleanup@.service kestrel-watch.service
             kestrel-board-generator kestrel.conf)
  configure_file("${KESTREL_HANDOFF_SOURCE}/${name}.in" "${stage}/${name}" @ONLY)
endforeach()
configure_file("${KESTREL_HANDOFF_SOURCE}/kestrel-node@.path" "${stage}/kestrel-node@.path" COPYONLY)

file(INSTALL "${stage}/kestrel-node@.service" "${stage}/kestrel-node-cleanup@.service"
             "${stage}/kestrel-node@.path"
             "${stage}/kestrel-watch.service"
     DESTINATION "${prefix}/lib/systemd/system"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The package puts the generator where this machine's systemd package keeps
# its own (/lib on Debian 12), so that a purge finds the directory owned by
# that package as well and has nothing to say about it.
if(prefix STREQUAL "/usr" AND KESTREL_GENERATOR_DIR)
  set(generators "${KESTREL_GENERATOR_DIR}")
else()
  set(generators "${prefix}/lib/systemd/system-generators")
endif()
file(INSTALL "${stage}/kestrel-board-generator"
     DESTINATION "${generators}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                      WORLD_READ WORLD_EXECUTE)
# The maker of a new board: it copies the skeleton from the data directory
# and dates its sample calls with the installed make_nodeinfo.
set(KESTREL_DATADIR "${prefix}/share/kestrel")
set(KESTREL_LIBEXECDIR "${prefix}/libexec/kestrel")
configure_file("${KESTREL_SKELETON_SOURCE}/kestrel-new-board.in" "${stage}/kestrel-new-board" @ONLY)
file(INSTALL "${stage}/kestrel-new-board" DESTINATION "${prefix}/sbin"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                      WORLD_READ WORLD_EXECUTE)
file(INSTALL "${stage}/kestrel.conf" DESTINATION "${prefix}/share/kestrel"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
