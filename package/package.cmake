# The Debian package, built with `cpack -G DEB` in the build directory:
# kestrel_<version>_<arch>.deb with everything `cmake --install` puts in
# place under /usr, the stripped binary, and dependencies from
# dpkg-shlibdeps. The settings file in /etc is no conffile: the postinst puts
# the default there when there is none and never touches it after, so an
# upgrade over an edited one asks nothing, with or without a terminal.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The install runs with the prefix /usr into a staging directory, so the
# install script sees /usr and puts the settings file in /etc.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
# Everything but the "settings" component (the copy into /etc).
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};kestrel;Unspecified;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "KESTREL developers <dev@kestrel.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "dosbox")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "last-callers logger for multi-node Wildcat 3.x boards")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "After every call a node runs KESTREL: it reads who just called from the\n"
       "board's NODEINFO.DAT, adds the call to a rolling history of the newest\n"
       "calls and rewrites the board's last-callers bulletins, with its colour\n"
       "codes. Nodes in DOS emulators on Linux hand their calls to the host\n"
       "through a request file; systemd units or the watcher run KESTREL for\n"
       "them. The package enables no unit: set the board's paths in\n"
       "/etc/kestrel/kestrel.conf first.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/prerm ${CMAKE_CURRENT_LIST_DIR}/postinst
    ${CMAKE_CURRENT_LIST_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
