# Puts the board's settings file in place for `cmake --install`, once: an
# install over an edited one keeps it. The package leaves this to its
# postinst, so that no upgrade ever replaces the file or asks about it.
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(prefix STREQUAL "/usr")
  set(sysconf "/etc")
else()
  set(sysconf "${prefix}/etc")
endif()
set(conf "$ENV{DESTDIR}${sysconf}/kestrel/kestrel.conf")
if(EXISTS "${conf}")
  message(STATUS "Kept: ${conf}")
else()
  file(INSTALL "$ENV{DESTDIR}${prefix}/share/kestrel/kestrel.conf" DESTINATION "${sysconf}/kestrel"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
