# Installs the hand-off's files that name other installed files: the units,
# the generator, the kestrel-node wrapper, the maker of a new board and the
# board's settings file. Run
# at install time, so that `cmake --install --prefix P` writes units that run
# P/bin/kestrel; the settings file goes to /etc for the prefix /usr (as the
# package has it) and to P/etc otherwise.
# Expects KESTREL_HANDOFF_SOURCE, KESTREL_SKELETON_SOURCE and KESTREL_HANDOFF_STAGE.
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
foreach(name kestrel-node@.service kestrel-watch.service kestrel-node kestrel-board-generator
             kestrel.conf)
  configure_file("${KESTREL_HANDOFF_SOURCE}/${name}.in" "${stage}/${name}" @ONLY)
endforeach()
configure_file("${KESTREL_HANDOFF_SOURCE}/kestrel-node@.path" "${stage}/kestrel-node@.path" COPYONLY)

file(INSTALL "${stage}/kestrel-node@.service" "${stage}/kestrel-node@.path"
             "${stage}/kestrel-watch.service"
     DESTINATION "${prefix}/lib/systemd/system"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(INSTALL "${stage}/kestrel-board-generator"
     DESTINATION "${prefix}/lib/systemd/system-generators"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                      WORLD_READ WORLD_EXECUTE)
file(INSTALL "${stage}/kestrel-node" DESTINATION "${prefix}/bin"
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
# An edited settings file is the sysop's: an install over it keeps it.
if(EXISTS "$ENV{DESTDIR}${KESTREL_CONF}")
  message(STATUS "Kept: $ENV{DESTDIR}${KESTREL_CONF}")
else()
  file(INSTALL "${stage}/kestrel.conf" DESTINATION "${sysconf}/kestrel"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
